#include "modules/thing/ThingTable.h"

#include <array>
#include <utility>

namespace halvane {

ThingTable::Modules::Modules(const std::vector<std::string>& names) {
  static const std::array<std::pair<const char*, Modules>, 5> known = {{{"image", image},
                                                                         {"name", name},
                                                                         {"uniqueId", uniqueId},
                                                                         {"attributes", attributes},
                                                                         {"buttons", buttons}}};
  for (const auto& given : names)
    for (const auto& [word, module] : known)
      if (given == word) insert(module);
}

}  // namespace halvane
