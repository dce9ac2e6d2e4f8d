#pragma once
// A record of the object store: an entity's attribute values, living in one
// context until it is deleted. Record classes derive from it and add typed
// accessors; the values themselves are guarded here, so a record may be read
// from any thread.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/ObjectModel.h"
#include "platform/store/StoreValue.h"

namespace platform {

class ManagedObjectContext;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
 public:
  virtual ~ManagedObject() = default;
  ManagedObject(const ManagedObject&) = delete;
  ManagedObject& operator=(const ManagedObject&) = delete;

  const EntityDescription& entity() const { return *entity_; }
  // The row's key in its table; 0 until the record has been saved.
  std::int64_t objectID() const;
  // The context the record lives in; none once it was deleted and saved, or
  // dropped before its first save.
  std::shared_ptr<ManagedObjectContext> managedObjectContext() const;

  // No value for unknown attributes.
  StoreValue value(std::string_view attribute) const;
  // Sets a value of the attribute's kind (integers for integer, Boolean and
  // date attributes, doubles for double and date attributes, texts, bytes,
  // JSON for transformable ones) or no value. Integers are clamped to the
  // attribute's range. Gives false, changing nothing, for an unknown attribute
  // or a value of another kind.
  bool setValue(std::string_view attribute, StoreValue value);

  std::optional<std::int64_t> integerValue(std::string_view attribute) const;
  std::optional<double> doubleValue(std::string_view attribute) const;
  std::optional<std::string> stringValue(std::string_view attribute) const;
  std::optional<StoreData> dataValue(std::string_view attribute) const;
  std::optional<nlohmann::json> jsonValue(std::string_view attribute) const;
  // None as well for stored seconds the clock cannot hold.
  std::optional<std::chrono::system_clock::time_point> dateValue(std::string_view attribute) const;

 protected:
  ManagedObject() = default;
  // Called once when the record is inserted into a context, after its entity
  // and context are set.
  virtual void awakeFromInsert() {}

 private:
  friend class ManagedObjectContext;
  enum class Pending { none, inserted, updated, deleted };

  std::vector<StoreValue> snapshot() const;
  void load(std::vector<StoreValue> values);

  // Shares ownership of the model, which may go before its records do.
  std::shared_ptr<const EntityDescription> entity_;
  mutable std::mutex mutex_;
  std::vector<StoreValue> values_;
  std::int64_t objectID_ = 0;
  std::weak_ptr<ManagedObjectContext> context_;
  // `context_` is guarded by `mutex_` as well; `pending_` by the lock of the
  // context the record is in.
  Pending pending_ = Pending::none;
};

}  // namespace platform
