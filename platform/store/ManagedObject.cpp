/*
 * Keeps a record's attribute values in one vector behind the record's mutex, indexed like its
 * entity's attributes. setValue finds the attribute's index, coerces the value to the attribute's
 * kind, stores it and then tells the owning context, which marks the record updated. The typed
 * getters read a copy through value and give none when the stored alternative differs. snapshot
 * and load let the context copy all values out for a save and in from a fetch.
 */
#include "platform/store/ManagedObject.h"

#include <algorithm>
#include <limits>

#include "platform/foundation/Calendar.h"
#include "platform/store/ManagedObjectContext.h"

namespace platform {

namespace {

// Clamps to T's range: for int16_t, 70000 becomes 32767 and -70000 becomes -32768.
template <class T>
std::int64_t clampTo(std::int64_t value) {
  return std::clamp<std::int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

// The value as the attribute keeps it, or none when it is of another kind.
std::optional<StoreValue> coerce(AttributeType type, StoreValue value) {
  // No value fits every attribute type, so it passes through unchanged.
  if (std::holds_alternative<std::monostate>(value)) return value;
  const auto* integer = std::get_if<std::int64_t>(&value);
  switch (type) {
    case AttributeType::integer16:
      if (integer) return clampTo<std::int16_t>(*integer);
      return std::nullopt;
    case AttributeType::integer32:
      if (integer) return clampTo<std::int32_t>(*integer);
      return std::nullopt;
    case AttributeType::integer64:
      if (integer) return value;
      return std::nullopt;
    case AttributeType::boolean:
      // Any nonzero integer becomes 1, so 5 is stored as 1 and 0 stays 0.
      if (integer) return std::int64_t{*integer != 0};
      return std::nullopt;
    case AttributeType::double_:
    case AttributeType::date:
      // Date and double attributes take integers too, turned into doubles (60 becomes 60.0);
      // doubles are never accepted for the integer types.
      if (integer) return static_cast<double>(*integer);
      if (std::holds_alternative<double>(value)) return value;
      return std::nullopt;
    case AttributeType::string:
      if (std::holds_alternative<std::string>(value)) return value;
      return std::nullopt;
    case AttributeType::binary:
      if (std::holds_alternative<StoreData>(value)) return value;
      return std::nullopt;
    case AttributeType::transformable:
      if (std::holds_alternative<nlohmann::json>(value)) return value;
      return std::nullopt;
  }
  // Reached only for a type value outside the enumerators.
  return std::nullopt;
}

// Requires an exact alternative match: an integer read through doubleValue gives none, not a
// converted number.
template <class T>
std::optional<T> held(const StoreValue& value) {
  if (const auto* found = std::get_if<T>(&value)) return *found;
  return std::nullopt;
}

}  // namespace

std::int64_t ManagedObject::objectID() const {
  std::lock_guard lock(mutex_);
  return objectID_;
}

std::shared_ptr<ManagedObjectContext> ManagedObject::managedObjectContext() const {
  std::lock_guard lock(mutex_);
  return context_.lock();
}

StoreValue ManagedObject::value(std::string_view attribute) const {
  // An unknown attribute returns an empty value before the mutex is taken.
  const int index = entity_->attributeIndex(attribute);
  if (index < 0) return {};
  std::lock_guard lock(mutex_);
  return values_[static_cast<std::size_t>(index)];
}

bool ManagedObject::setValue(std::string_view attribute, StoreValue value) {
  const int index = entity_->attributeIndex(attribute);
  if (index < 0) return false;
  // Coercion happens before the lock, so a rejected value leaves the record untouched.
  auto coerced = coerce(entity_->attributes[static_cast<std::size_t>(index)].type, std::move(value));
  if (!coerced) return false;
  std::shared_ptr<ManagedObjectContext> context;
  {
    std::lock_guard lock(mutex_);
    values_[static_cast<std::size_t>(index)] = std::move(*coerced);
    // The context is read under the mutex but told of the change only after the mutex is released.
    // objectDidChange reads this record's context through managedObjectContext, which takes this
    // same non-recursive mutex again.
    context = context_.lock();
  }
  // A record with no context, deleted or dropped, just keeps the new value.
  if (context) context->objectDidChange(shared_from_this());
  return true;
}

std::optional<std::int64_t> ManagedObject::integerValue(std::string_view attribute) const {
  return held<std::int64_t>(value(attribute));
}

std::optional<double> ManagedObject::doubleValue(std::string_view attribute) const {
  return held<double>(value(attribute));
}

std::optional<std::string> ManagedObject::stringValue(std::string_view attribute) const {
  return held<std::string>(value(attribute));
}

std::optional<StoreData> ManagedObject::dataValue(std::string_view attribute) const {
  return held<StoreData>(value(attribute));
}

std::optional<nlohmann::json> ManagedObject::jsonValue(std::string_view attribute) const {
  return held<nlohmann::json>(value(attribute));
}

std::optional<std::chrono::system_clock::time_point> ManagedObject::dateValue(std::string_view attribute) const {
  const auto seconds = doubleValue(attribute);
  // The clock counts nanoseconds in 64 bits (about 1677 to 2262): seconds
  // outside that range, or not a number, are no date rather than one wrapped
  // around.
  return seconds ? Calendar::dateSince1970(*seconds) : std::nullopt;
}

// A copy, so the context can bind it to SQL while other threads go on writing the record.
std::vector<StoreValue> ManagedObject::snapshot() const {
  std::lock_guard lock(mutex_);
  return values_;
}

// Replaces every value at once; the caller supplies one value per attribute, in entity order.
void ManagedObject::load(std::vector<StoreValue> values) {
  std::lock_guard lock(mutex_);
  values_ = std::move(values);
}

}  // namespace platform
