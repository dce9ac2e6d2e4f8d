#pragma once
// The shape of what the object store keeps: entities with typed attributes.
// Each entity is one table and each attribute one column of the same name, so
// the names given here are the stored contract of a database file.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ManagedObject;

enum class AttributeType {
  integer16,      // clamped to the signed 16-bit range when set
  integer32,      // clamped to the signed 32-bit range when set
  integer64,
  boolean,        // kept as 0 or 1
  double_,
  string,
  date,           // seconds since 1970 as a double
  binary,         // bytes
  transformable,  // arrays and maps, kept as JSON text
};

struct AttributeDescription {
  std::string name;
  AttributeType type = AttributeType::string;
};

struct EntityDescription {
  std::string name;
  std::vector<AttributeDescription> attributes;
  // Makes the record class of this entity; none makes a plain ManagedObject.
  std::function<std::shared_ptr<ManagedObject>()> makeObject;

  // The index of an attribute in `attributes`, or -1 when there is none.
  int attributeIndex(std::string_view attribute) const;
};

struct ManagedObjectModel {
  // Raised whenever entities or attributes are added; opening a store of an
  // older version adds the missing tables and columns.
  int version = 1;
  std::vector<EntityDescription> entities;

  const EntityDescription* entity(std::string_view name) const;
};

}  // namespace platform
