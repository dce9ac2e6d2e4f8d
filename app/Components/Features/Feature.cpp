/*
 * Gives each feature case its fixed name; names never rebuild a feature.
 */
#include "Components/Features/Feature.h"

#include <array>

namespace halvane {

std::optional<Feature> Feature::init(std::string_view) { return std::nullopt; }

std::string Feature::rawValue() const {
  // The order follows Case and Kind.
  static constexpr std::array<const char*, std::variant_size_v<Case>> names = {
      "servicebook", "folder", "formPreview", "form", "document", "sniper", "thing", "pairing", "things", "thingShapes", "scanner"};
  return names[case_.index()];
}

}  // namespace halvane
