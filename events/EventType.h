#pragma once
// What happened: a scanned tag code, a click on an element, or a launch.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellam {

class EventType {
 public:
  struct Vxcode {
    std::string code;
    friend bool operator==(const Vxcode&, const Vxcode&) = default;
  };
  struct ElementClicked {
    std::string id;
    std::string action;
    std::optional<std::string> vxcode;
    friend bool operator==(const ElementClicked&, const ElementClicked&) = default;
  };
  struct ModuleLaunched {
    friend bool operator==(const ModuleLaunched&, const ModuleLaunched&) = default;
  };
  using Value = std::variant<Vxcode, ElementClicked, ModuleLaunched>;

  static EventType vxcode(std::string code) { return EventType(Vxcode{std::move(code)}); }
  static EventType elementClicked(std::string id, std::string action,
                                  std::optional<std::string> vxcode = std::nullopt) {
    return EventType(ElementClicked{std::move(id), std::move(action), std::move(vxcode)});
  }
  static EventType moduleLaunched() { return EventType(ModuleLaunched{}); }

  // moduleLaunched, vxcode with an empty code, elementClicked with empty
  // texts and no code: the order in which decoding matches "@type".
  static const std::vector<EventType>& allCases();

  // "VxcodeScannedEvent", "ElementClickedEvent" or "ModuleLaunchedEvent".
  std::string_view typeName() const;
  const Value& value() const { return value_; }

  friend bool operator==(const EventType&, const EventType&) = default;

 private:
  explicit EventType(Value value) : value_(std::move(value)) {}
  Value value_;
};

}  // namespace pellam
