/*
 * Tracks changed records in changed_ and saved ones in registered_, a map of weak pointers keyed
 * by entity and row id, all under one recursive mutex. Inserts, deletes and value changes only
 * mark records pending. A root save turns the list into coordinator changes, writes them in one
 * call and hands out the new ids; a child save moves each change into its parent. A fetch returns
 * the already registered record for a row while that record is still held.
 */
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>

namespace platform {

namespace {

// Uses the entity's factory when there is one, otherwise a local subclass, since ManagedObject's
// constructor is protected.
std::shared_ptr<ManagedObject> makeObject(const EntityDescription& entity) {
  if (entity.makeObject) return entity.makeObject();
  struct Plain : ManagedObject {};
  return std::make_shared<Plain>();
}

}  // namespace

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::make(ConcurrencyType type,
                                                                 std::shared_ptr<PersistentStoreCoordinator> coordinator) {
  // Built with new because the constructor is private and out of make_shared's reach.
  return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(type, std::move(coordinator), nullptr));
}

std::shared_ptr<ManagedObjectContext> ManagedObjectContext::make(ConcurrencyType type,
                                                                 std::shared_ptr<ManagedObjectContext> parent) {
  // A child uses its parent's coordinator, so both read the same file; parent is dereferenced and
  // must not be null.
  auto coordinator = parent->coordinator_;
  return std::shared_ptr<ManagedObjectContext>(new ManagedObjectContext(type, std::move(coordinator), std::move(parent)));
}

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type, std::shared_ptr<PersistentStoreCoordinator> coordinator,
                                           std::shared_ptr<ManagedObjectContext> parent)
    : type_(type), coordinator_(std::move(coordinator)), parent_(std::move(parent)) {}

void ManagedObjectContext::performAndWait(const std::function<void()>& block) {
  // The mutex is recursive, so the block may call this context's other methods on the same thread.
  std::lock_guard lock(mutex_);
  block();
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(std::string_view entityName) {
  auto entity = coordinator_->entity(entityName);
  if (!entity) return nullptr;
  auto object = makeObject(*entity);
  // entity_ and values_ are set without the record's mutex, since no other thread can reach the
  // record yet. values_ starts with one empty value per attribute.
  object->entity_ = entity;
  object->values_.resize(entity->attributes.size());
  {
    std::lock_guard lock(mutex_);
    // adopt sets the context and marks the record inserted; its id is still 0, so it is not
    // registered yet.
    adopt(object, Pending::inserted);
  }
  // Runs after the context lock is dropped, with entity, values and context already set.
  object->awakeFromInsert();
  return object;
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
  if (!object) return;
  std::lock_guard lock(mutex_);
  // Only records whose context is this one are touched; one that moved to a parent or was
  // forgotten is left alone.
  if (object->managedObjectContext().get() != this) return;
  deleteLocked(object);
}

void ManagedObjectContext::objectDidChange(const std::shared_ptr<ManagedObject>& object) {
  std::lock_guard lock(mutex_);
  if (object->managedObjectContext().get() != this) return;
  // Only a record with nothing pending becomes updated: an inserted or deleted record keeps its
  // state, so the next save still inserts or deletes it.
  if (object->pending_ == Pending::none) markPending(object, Pending::updated);
}

bool ManagedObjectContext::hasChanges() const {
  std::lock_guard lock(mutex_);
  return !changed_.empty();
}

std::expected<void, StoreError> ManagedObjectContext::save(MissingRecord missing) {
  std::lock_guard lock(mutex_);
  if (changed_.empty()) return {};
  if (parent_) {
    saveToParent();
    return {};
  }
  return saveToStore(missing);
}

std::expected<std::vector<std::shared_ptr<ManagedObject>>, StoreError> ManagedObjectContext::fetch(
    const FetchRequest& request) {
  std::lock_guard lock(mutex_);
  auto rows = coordinator_->fetch(request);
  if (!rows) return std::unexpected(rows.error());
  auto entity = coordinator_->entity(request.entityName);
  // Pruning is also checked on fetches, so a context that only reads still drops entries for
  // records nobody holds.
  pruneRegistered();

  std::vector<std::shared_ptr<ManagedObject>> objects;
  objects.reserve(rows->size());
  for (auto& row : *rows) {
    // A row already handed out and still held comes back as the same record object.
    if (auto object = registered({entity.get(), row.objectID})) {
      if (object->pending_ == Pending::deleted) continue;
      // Only an unchanged record is refreshed from the file; one with pending changes keeps the
      // caller's values.
      if (object->pending_ == Pending::none) object->load(std::move(row.values));
      objects.push_back(std::move(object));
      continue;
    }
    // entity is non-null here, because an unknown entity already made coordinator_->fetch fail.
    auto object = makeObject(*entity);
    object->entity_ = entity;
    object->values_ = std::move(row.values);
    object->objectID_ = row.objectID;
    object->context_ = weak_from_this();
    registered_[{entity.get(), row.objectID}] = object;
    objects.push_back(std::move(object));
  }
  return objects;
}

std::expected<std::int64_t, StoreError> ManagedObjectContext::count(const FetchRequest& request) {
  std::lock_guard lock(mutex_);
  return coordinator_->count(request);
}

void ManagedObjectContext::markPending(const std::shared_ptr<ManagedObject>& object, Pending pending) {
  // A record enters changed_ only on its first pending change, so it is listed once however many
  // changes follow.
  if (object->pending_ == Pending::none) changed_.push_back(object);
  object->pending_ = pending;
}

void ManagedObjectContext::deleteLocked(const std::shared_ptr<ManagedObject>& object) {
  switch (object->pending_) {
    case Pending::inserted:
      // Never written: it simply goes away.
      std::erase(changed_, object);
      // Clearing pending_ lets a later adopt or markPending treat it as fresh.
      object->pending_ = Pending::none;
      // forget clears its context, so managedObjectContext gives none and later value changes
      // notify nobody.
      forget(object);
      break;
    case Pending::none:
    case Pending::updated:
      // An updated record keeps its place in changed_ and only switches to deleted.
      markPending(object, Pending::deleted);
      break;
    case Pending::deleted:
      break;
  }
}

void ManagedObjectContext::adopt(const std::shared_ptr<ManagedObject>& object, Pending pending) {
  RecordKey key{};
  {
    std::lock_guard lock(object->mutex_);
    object->context_ = weak_from_this();
    key = keyOf(*object);
  }
  // pending_ is reset so that markPending appends the record to this context's changed_.
  object->pending_ = Pending::none;
  // New records with id 0 are not registered; they are registered once a save gives them an id.
  if (key.objectID != 0) registered_[key] = object;
  markPending(object, pending);
}

void ManagedObjectContext::forget(const std::shared_ptr<ManagedObject>& object) {
  std::lock_guard lock(object->mutex_);
  object->context_.reset();
  // A saved record is also dropped from registered_, so a later fetch of its row builds a new
  // record.
  if (object->objectID_ != 0) registered_.erase(keyOf(*object));
}

std::shared_ptr<ManagedObject> ManagedObjectContext::registered(const RecordKey& key) {
  auto found = registered_.find(key);
  if (found == registered_.end()) return nullptr;
  // An entry whose record nobody holds any more gives none, as if it were never registered.
  return found->second.lock();
}

std::expected<void, StoreError> ManagedObjectContext::saveToStore(MissingRecord missing) {
  std::vector<PersistentStoreCoordinator::Change> changes;
  changes.reserve(changed_.size());
  // Records are walked in the order they changed, so the writes reach the file in that order.
  for (const auto& object : changed_) {
    using Kind = PersistentStoreCoordinator::Change::Kind;
    PersistentStoreCoordinator::Change change;
    change.entity = object->entity_.get();
    change.objectID = object->objectID();
    switch (object->pending_) {
      case Pending::inserted: change.kind = Kind::insert; break;
      case Pending::updated: change.kind = Kind::update; break;
      case Pending::deleted: change.kind = Kind::delete_; break;
      // This continue skips the record in the enclosing for loop.
      case Pending::none: continue;
    }
    // Deletes carry no values; inserts and updates send a copy of all values.
    if (change.kind != Kind::delete_) change.values = object->snapshot();
    changes.push_back(std::move(change));
  }
  auto inserted = coordinator_->save(changes, missing);
  // On failure changed_ and every pending_ stay as they were, so the save can be tried again.
  if (!inserted) return std::unexpected(inserted.error());

  // The coordinator returns one id per insert, in change order, and this loop walks changed_ in
  // the same order, so the n-th inserted record gets the n-th id.
  auto nextID = inserted->begin();
  for (const auto& object : changed_) {
    if (object->pending_ == Pending::inserted) {
      {
        std::lock_guard lock(object->mutex_);
        object->objectID_ = *nextID++;
      }
      registered_[keyOf(*object)] = object;
    } else if (object->pending_ == Pending::deleted) {
      forget(object);
    }
    object->pending_ = Pending::none;
  }
  changed_.clear();
  pruneRegistered();
  return {};
}

void ManagedObjectContext::pruneRegistered() {
  // Below the threshold nothing is scanned, so most calls cost nothing.
  if (registered_.size() < pruneAt_) return;
  std::erase_if(registered_, [](const auto& entry) { return entry.second.expired(); });
  // With the default 1024 and 1500 live entries left, the next prune waits until 3000; with 300
  // left, the threshold stays at 1024.
  pruneAt_ = std::max<std::size_t>(1024, 2 * registered_.size());
}

void ManagedObjectContext::saveToParent() {
  auto& parent = *parent_;
  // The parent's lock is taken while this context's lock is held: child first, then parent.
  std::lock_guard parentLock(parent.mutex_);
  for (const auto& object : changed_) {
    // pending_ is cleared before the hand-over, so the parent's markPending appends the record.
    const Pending pending = object->pending_;
    object->pending_ = Pending::none;
    const RecordKey key{object->entity_.get(), object->objectID()};
    // Unsaved records with id 0 have no counterpart and move to the parent.
    auto counterpart = key.objectID != 0 ? parent.registered(key) : nullptr;
    if (counterpart && counterpart != object) {
      // The parent holds its own copy of this record: the change goes to it.
      if (pending == Pending::deleted) {
        parent.deleteLocked(counterpart);
        forget(object);
      } else if (counterpart->pending_ != Pending::deleted) {
        // The counterpart takes all the values and becomes updated if nothing was pending on it; a
        // counterpart already pending deletion ignores the change.
        counterpart->load(object->snapshot());
        if (counterpart->pending_ == Pending::none) parent.markPending(counterpart, Pending::updated);
      }
      continue;
    }
    // Otherwise the record itself moves to the parent.
    if (key.objectID != 0) registered_.erase(key);
    parent.adopt(object, pending);
  }
  changed_.clear();
}

}  // namespace platform
