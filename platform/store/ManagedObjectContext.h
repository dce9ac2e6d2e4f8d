#pragma once
// A scratch space of records over the store. A root context writes straight to
// its coordinator's file; a child context's save hands its changes to its
// parent, which writes them when it is saved in turn. Every call takes the
// context's lock, and `performAndWait` runs a block under that lock on the
// calling thread, so a group of calls is never interleaved with another
// thread's.
//
// Fetches and counts read what the file holds: changes that are not saved to
// the file yet are not matched, except that records pending deletion are left
// out and records the context already holds are given back as they are.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/StoreError.h"

namespace platform {

enum class ConcurrencyType { mainQueue, privateQueue };

class ManagedObjectContext : public std::enable_shared_from_this<ManagedObjectContext> {
 public:
  static std::shared_ptr<ManagedObjectContext> make(ConcurrencyType type,
                                                    std::shared_ptr<PersistentStoreCoordinator> coordinator);
  static std::shared_ptr<ManagedObjectContext> make(ConcurrencyType type, std::shared_ptr<ManagedObjectContext> parent);

  ConcurrencyType concurrencyType() const { return type_; }
  const std::shared_ptr<ManagedObjectContext>& parent() const { return parent_; }
  const std::shared_ptr<PersistentStoreCoordinator>& coordinator() const { return coordinator_; }

  void performAndWait(const std::function<void()>& block);

  // A new record of the entity, pending insertion; none for an unknown entity.
  std::shared_ptr<ManagedObject> insertNewObject(std::string_view entityName);
  template <class T>
  std::shared_ptr<T> insertNewObject(std::string_view entityName) {
    return std::dynamic_pointer_cast<T>(insertNewObject(entityName));
  }
  // Marks a record of this context for deletion; records of other contexts
  // are left alone.
  void deleteObject(const std::shared_ptr<ManagedObject>& object);
  // Called by records when a value changes.
  void objectDidChange(const std::shared_ptr<ManagedObject>& object);

  bool hasChanges() const;
  // Writes the pending changes: to the file in one transaction for a root
  // context, to the parent for a child. On failure the changes stay pending.
  // `missing` tells a root context what to make of an update whose record
  // the file no longer holds; a child hands its changes on whatever it says.
  std::expected<void, StoreError> save(MissingRecord missing = MissingRecord::ignored);

  std::expected<std::vector<std::shared_ptr<ManagedObject>>, StoreError> fetch(const FetchRequest& request);
  template <class T>
  std::expected<std::vector<std::shared_ptr<T>>, StoreError> fetch(const FetchRequest& request) {
    auto objects = fetch(request);
    if (!objects) return std::unexpected(objects.error());
    std::vector<std::shared_ptr<T>> typed;
    typed.reserve(objects->size());
    for (auto& object : *objects) {
      if (auto cast = std::dynamic_pointer_cast<T>(object)) typed.push_back(std::move(cast));
    }
    return typed;
  }
  std::expected<std::int64_t, StoreError> count(const FetchRequest& request);

 private:
  ManagedObjectContext(ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator,
                       std::shared_ptr<ManagedObjectContext> parent);
  using Pending = ManagedObject::Pending;

  void markPending(const std::shared_ptr<ManagedObject>& object, Pending pending);
  void deleteLocked(const std::shared_ptr<ManagedObject>& object);
  void adopt(const std::shared_ptr<ManagedObject>& object, Pending pending);
  // Row ids are per table: a record is known by its entity and its id.
  struct RecordKey {
    const EntityDescription* entity;
    std::int64_t objectID;
    friend bool operator==(const RecordKey&, const RecordKey&) = default;
  };
  struct RecordKeyHash {
    std::size_t operator()(const RecordKey& key) const noexcept {
      return std::hash<const void*>()(key.entity) ^ std::hash<std::int64_t>()(key.objectID);
    }
  };
  static RecordKey keyOf(const ManagedObject& object) { return {object.entity_.get(), object.objectID_}; }

  std::shared_ptr<ManagedObject> registered(const RecordKey& key);
  std::expected<void, StoreError> saveToStore(MissingRecord missing);
  void saveToParent();
  void forget(const std::shared_ptr<ManagedObject>& object);
  // Drops entries of records nobody holds any more, once the map has doubled.
  void pruneRegistered();

  ConcurrencyType type_;
  std::shared_ptr<PersistentStoreCoordinator> coordinator_;
  std::shared_ptr<ManagedObjectContext> parent_;
  mutable std::recursive_mutex mutex_;
  // Pending changes, in the order they were made.
  std::vector<std::shared_ptr<ManagedObject>> changed_;
  // Saved records this context has handed out, by entity and object id.
  std::unordered_map<RecordKey, std::weak_ptr<ManagedObject>, RecordKeyHash> registered_;
  std::size_t pruneAt_ = 1024;
};

}  // namespace platform
