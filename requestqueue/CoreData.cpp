/*
 * Keeps the queue's stored requests in one database file and wraps the store's contexts for the
 * queue. The model is built once; it declares the RequestPersist entity and how each stored record
 * is created. open() pairs a store coordinator with a main-queue context, and fetch, count and
 * deleteAll read through that context. Writers use private child contexts from
 * makePrivateContext() and pass them to save(), which saves the child and then the main context.
 * lockForSending() lets one sender at a time use the same file, through a lock file beside it.
 */
#include "requestqueue/CoreData.h"

#include "platform/foundation/Sandbox.h"
#include "platform/store/ManagedObjectContext.h"
#include "requestqueue/SystemLog.h"

namespace dossel {

using platform::AttributeType;

std::shared_ptr<const platform::ManagedObjectModel> CoreData::managedObjectModel() {
  // Built on the first call; every database opened shares this model.
  static const auto model = [] {
    auto model = std::make_shared<platform::ManagedObjectModel>();
    model->version = 1;
    model->entities.push_back({RequestPersist::entityName,
                               {
                                   {"acceptableStatusCode", AttributeType::transformable},
                                   {"body", AttributeType::binary},
                                   {"nbrAttemps", AttributeType::integer16},
                                   {"headers", AttributeType::transformable},
                                   {"method", AttributeType::string},
                                   {"params", AttributeType::transformable},
                                   {"strategy", AttributeType::integer16},
                                   {"tag", AttributeType::string},
                                   {"url", AttributeType::string},
                                   {"timestamp", AttributeType::integer64},
                               },
                               [] { return std::make_shared<RequestPersist>(); }});
    return model;
  }();
  return model;
}

platform::FetchRequest CoreData::fetchRequest(std::optional<Strategy> strategy) {
  platform::FetchRequest request(RequestPersist::entityName);
  // The strategy is narrowed to the stored 16-bit integer, then widened to the 64-bit value the
  // predicate compares. With no strategy there is no predicate, so every record matches.
  if (strategy) request.predicate = platform::Predicate::equal("strategy", std::int64_t{static_cast<std::int16_t>(*strategy)});
  return request;
}

std::filesystem::path CoreData::defaultFile() { return platform::Sandbox::documents() / "DosselDatabase.sqlite"; }

std::expected<std::shared_ptr<CoreData>, DosselError> CoreData::open(const std::filesystem::path& file) {
  auto coordinator = platform::PersistentStoreCoordinator::open(managedObjectModel(), file);
  if (!coordinator) return std::unexpected(DosselError::persistError(coordinator.error().message));
  // Fetches run on this main-queue context, and its records are what fetch() returns.
  auto context = platform::ManagedObjectContext::make(platform::ConcurrencyType::mainQueue, *coordinator);
  return std::shared_ptr<CoreData>(new CoreData(std::move(context), file));
}

const std::expected<std::shared_ptr<CoreData>, DosselError>& CoreData::shared() {
  // Never destroyed: the default queue, which lives for the process, keeps
  // using it.
  static const auto* shared = new std::expected<std::shared_ptr<CoreData>, DosselError>(open(defaultFile()));
  return *shared;
}

CoreData::CoreData(std::shared_ptr<platform::ManagedObjectContext> context, std::filesystem::path file)
    : managedObjectContext_(std::move(context)), file_(std::move(file)) {}

std::expected<std::optional<platform::FileLock>, std::string> CoreData::lockForSending() const {
  auto lock = platform::FileLock::lock(file_.string() + ".sending.lock");
  if (lock) return std::optional(std::move(*lock));
  std::error_code error;
  // Only a folder known to be missing excuses the failure. If its existence cannot be checked, the
  // lock's error is returned.
  if (!std::filesystem::exists(file_.parent_path(), error) && !error) return std::nullopt;
  return std::unexpected(std::move(lock.error()));
}

std::shared_ptr<platform::ManagedObjectContext> CoreData::makePrivateContext() const {
  return platform::ManagedObjectContext::make(platform::ConcurrencyType::privateQueue, managedObjectContext_);
}

std::expected<void, DosselError> CoreData::save(platform::ManagedObjectContext& context) {
  // Starts as success, so a context with nothing to save counts as saved.
  std::expected<void, platform::StoreError> saved;
  context.performAndWait([&] {
    if (context.hasChanges()) {
      saved = context.save();
      if (!saved) systemLog("Error saving context : " + saved.error().message);
    }
    // Stops after a failed child save, leaving the main context untouched. It also stops when the
    // given context is the main one, which was just saved.
    if (!saved || &context == managedObjectContext_.get()) return;
    managedObjectContext_->performAndWait([&] {
      // Checked for changes on its own, so the main context is saved even when the child had none.
      if (managedObjectContext_->hasChanges()) saved = managedObjectContext_->save();
    });
  });
  if (!saved) return std::unexpected(DosselError::persistError(saved.error().message));
  return {};
}

void CoreData::delete_(const std::shared_ptr<RequestPersist>& record) {
  auto context = record->managedObjectContext();
  // A record with no context is left alone.
  if (!context) return;
  context->performAndWait([&] { context->deleteObject(record); });
  save(*context);
}

std::optional<std::vector<std::shared_ptr<RequestPersist>>> CoreData::fetch(const platform::FetchRequest& request) {
  // Stays none on a failed fetch, which callers can tell apart from an empty result.
  std::optional<std::vector<std::shared_ptr<RequestPersist>>> records;
  managedObjectContext_->performAndWait([&] {
    auto fetched = managedObjectContext_->fetch<RequestPersist>(request);
    if (fetched) {
      records = std::move(*fetched);
    } else {
      systemLog("Error fetching requests : " + fetched.error().message);
    }
  });
  return records;
}

std::expected<std::int64_t, DosselError> CoreData::count(const platform::FetchRequest& request) {
  auto counted = managedObjectContext_->count(request);
  if (!counted) return std::unexpected(DosselError::persistError(counted.error().message));
  return *counted;
}

std::expected<void, DosselError> CoreData::deleteAll(const platform::FetchRequest& request) {
  auto records = fetch(request);
  if (!records) return std::unexpected(DosselError::persistError("the stored requests cannot be read"));
  // When nothing is found, this succeeds with no log and no save.
  if (records->empty()) return {};
  systemLog("Remove " + std::to_string(records->size()) + " object in persistent store.");
  // Records fetched together on the main context share one context, so the first one's context
  // serves for all.
  auto context = records->front()->managedObjectContext();
  if (!context) return {};
  context->performAndWait([&] {
    for (const auto& record : *records) context->deleteObject(record);
  });
  return save(*context);
}

}  // namespace dossel
