/*
 * Keeps one placeholder of each event type, with empty payloads, for decoding to match names
 * against, and maps each alternative to its "@type" name.
 */
#include "events/EventType.h"

namespace pellam {

const std::vector<EventType>& EventType::allCases() {
  // This is built once, on the first call.
  static const std::vector<EventType> cases{moduleLaunched(), vxcode({}), elementClicked({}, {})};
  return cases;
}

std::string_view EventType::typeName() const {
  struct Names {
    std::string_view operator()(const Vxcode&) const { return "VxcodeScannedEvent"; }
    std::string_view operator()(const ElementClicked&) const { return "ElementClickedEvent"; }
    std::string_view operator()(const ModuleLaunched&) const { return "ModuleLaunchedEvent"; }
  };
  return std::visit(Names{}, value_);
}

}  // namespace pellam
