#pragma once
// The model behind the thing screen.

#include <cstdint>
#include <string>
#include <vector>

#include "services/common/OptionSet.h"

namespace halvane {

class ThingTable {
 public:
  // Which parts of a thing the screen shows.
  struct Modules : plexa::OptionSet<Modules, std::int64_t> {
    using OptionSet::OptionSet;
    // The union of the modules named exactly "image", "name", "uniqueId",
    // "attributes" and "buttons"; other names add nothing.
    explicit Modules(const std::vector<std::string>& names);

    static const Modules image;
    static const Modules name;
    static const Modules uniqueId;
    static const Modules attributes;
    static const Modules buttons;
  };
};

inline constexpr ThingTable::Modules ThingTable::Modules::image{std::int64_t{1}};
inline constexpr ThingTable::Modules ThingTable::Modules::name{std::int64_t{2}};
inline constexpr ThingTable::Modules ThingTable::Modules::uniqueId{std::int64_t{4}};
inline constexpr ThingTable::Modules ThingTable::Modules::attributes{std::int64_t{8}};
inline constexpr ThingTable::Modules ThingTable::Modules::buttons{std::int64_t{16}};

}  // namespace halvane
