/*
 * Looks up attributes and entities by exact name with a linear scan; when names repeat, the first
 * one in declaration order wins.
 */
#include "platform/store/ObjectModel.h"

namespace platform {

int EntityDescription::attributeIndex(std::string_view attribute) const {
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (attributes[i].name == attribute) return static_cast<int>(i);
  }
  return -1;
}

const EntityDescription* ManagedObjectModel::entity(std::string_view name) const {
  for (const auto& entity : entities) {
    if (entity.name == name) return &entity;
  }
  return nullptr;
}

}  // namespace platform
