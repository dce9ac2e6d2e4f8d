#pragma once
// The SQLite file behind the object store. Opening creates the file (mode
// 0600, WAL journal) and adds the tables and columns the model has and the
// file lacks, keyed by the model's version. Contexts go through it to read and
// write; it serializes all use of its connection.
//
// The process's normal end (a return from main, exit) closes every database
// still open, so that each file holds all its rows by itself: its write-ahead
// log is folded into it and removed. A store is never closed otherwise while
// the program runs; a closed one refuses further work with an error.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// What a save makes of an update whose record the file no longer holds
// (another store deleted it): by default the update changes nothing and the
// save goes on; a save that asks for the record refuses it, and writes
// nothing.
enum class MissingRecord { ignored, refused };

class PersistentStoreCoordinator {
 public:
  static std::expected<std::shared_ptr<PersistentStoreCoordinator>, StoreError> open(
      std::shared_ptr<const ManagedObjectModel> model, const std::filesystem::path& file);
  ~PersistentStoreCoordinator();
  PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
  PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

  // Folds the write-ahead log into the file and closes the connection; later
  // calls fail with "the database ... is closed". Safe from any thread.
  void close();
  // Closes every database open in the process.
  static void closeAll();

  const ManagedObjectModel& model() const { return *model_; }
  const std::filesystem::path& url() const { return file_; }
  // The named entity, sharing ownership of the model; none when unknown.
  std::shared_ptr<const EntityDescription> entity(std::string_view name) const;

  // What contexts hand over and get back. Values follow the entity's
  // attribute order.
  struct Row {
    std::int64_t objectID = 0;
    std::vector<StoreValue> values;
  };
  struct Change {
    enum class Kind { insert, update, delete_ };
    Kind kind = Kind::insert;
    const EntityDescription* entity = nullptr;
    std::int64_t objectID = 0;  // update and delete
    std::vector<StoreValue> values;  // insert and update
  };

  std::expected<std::vector<Row>, StoreError> fetch(const FetchRequest& request);
  std::expected<std::int64_t, StoreError> count(const FetchRequest& request);
  // Applies every change in one transaction; gives the new object ids of the
  // inserts in order. On failure nothing is applied.
  std::expected<std::vector<std::int64_t>, StoreError> save(const std::vector<Change>& changes,
                                                            MissingRecord missing = MissingRecord::ignored);

 private:
  PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model, std::filesystem::path file, sqlite3* db);
  std::expected<void, StoreError> migrate();
  std::expected<sqlite3_stmt*, StoreError> statement(const std::string& sql);
  std::expected<void, StoreError> execute(const std::string& sql);
  StoreError lastError() const;
  // The error of a call on a closed store; none while open. Called with the lock held.
  std::optional<StoreError> closedError() const;

  std::shared_ptr<const ManagedObjectModel> model_;
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace platform
