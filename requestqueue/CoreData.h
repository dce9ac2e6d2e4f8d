#pragma once
// The queue's database: "DosselDatabase.sqlite" in the documents folder, with
// the one entity "RequestPersist". A main context serves fetches; requests
// are stored through private child contexts of it.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/FileLock.h"
#include "platform/store/FetchRequest.h"
#include "requestqueue/DosselError.h"
#include "requestqueue/RequestPersist.h"
#include "requestqueue/Strategy.h"

namespace platform {
class ManagedObjectContext;
struct ManagedObjectModel;
}  // namespace platform

namespace dossel {

class CoreData {
 public:
  // Opens (creating when missing) the database at `file`; `persistError` with
  // the store's reason when it cannot be opened or read.
  static std::expected<std::shared_ptr<CoreData>, DosselError> open(const std::filesystem::path& file);
  // The process's database in the documents folder, opened on first use.
  static const std::expected<std::shared_ptr<CoreData>, DosselError>& shared();
  static std::filesystem::path defaultFile();
  static std::shared_ptr<const platform::ManagedObjectModel> managedObjectModel();
  // The stored requests of one strategy, or all of them.
  static platform::FetchRequest fetchRequest(std::optional<Strategy> strategy);

  // The right to send the stored requests, held by one sender at a time
  // across programs and queues over this file: a lock file beside it,
  // released when the holder ends, dies included. Waits a bounded time for
  // another holder; fails, saying why, past it. A store whose folder is gone
  // (removed while it was open) can be reached by no other program, nor a
  // lock file made beside it: it needs none (the lock is then empty).
  std::expected<std::optional<platform::FileLock>, std::string> lockForSending() const;

  const std::shared_ptr<platform::ManagedObjectContext>& managedObjectContext() const { return managedObjectContext_; }
  std::shared_ptr<platform::ManagedObjectContext> makePrivateContext() const;

  // Saves `context` and then the main context. A failure is logged, the
  // changes stay in the context that failed, and `persistError` tells why.
  std::expected<void, DosselError> save(platform::ManagedObjectContext& context);
  // Deletes the record in its own context and saves; nothing for a record
  // that is in no context any more.
  void delete_(const std::shared_ptr<RequestPersist>& record);
  // The records on the main context; none when the database cannot be read.
  std::optional<std::vector<std::shared_ptr<RequestPersist>>> fetch(const platform::FetchRequest& request);
  // The number of records, or `persistError` with the store's reason when
  // they cannot be counted.
  std::expected<std::int64_t, DosselError> count(const platform::FetchRequest& request);
  // Deletes every record the request finds, logging how many; `persistError`
  // when they cannot be read or the deletion cannot be saved.
  std::expected<void, DosselError> deleteAll(const platform::FetchRequest& request);

 private:
  CoreData(std::shared_ptr<platform::ManagedObjectContext> context, std::filesystem::path file);

  std::shared_ptr<platform::ManagedObjectContext> managedObjectContext_;
  std::filesystem::path file_;
};

}  // namespace dossel
