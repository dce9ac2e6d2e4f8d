#pragma once
// One row of the settings screen, and a section of rows under its header.
// Rows are shared by reference between the screen and the cells that show
// them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvane {

class SettingItem {
 public:
  SettingItem(std::string identifier, std::string title, std::optional<std::string> description = std::nullopt,
              std::optional<bool> checked = std::nullopt, std::optional<std::string> destination = std::nullopt)
      : identifier(std::move(identifier)),
        title(std::move(title)),
        description(std::move(description)),
        checked(checked),
        destination(std::move(destination)) {}

  // What the row is; the switch and selection handlers test it.
  std::string identifier;
  // Shown in upper case.
  std::string title;
  std::optional<std::string> description;
  // Absent: the row opens something; present: the row shows a switch.
  std::optional<bool> checked;
  // The segue the row performs when selected.
  std::optional<std::string> destination;
};

// A section: its header text and its rows, in order.
struct SettingSection {
  std::string header;
  std::vector<std::shared_ptr<SettingItem>> items;
};

}  // namespace halvane
