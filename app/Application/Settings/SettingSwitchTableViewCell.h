#pragma once
// The settings row: title (upper case) and description, with a switch for
// rows that hold a state; the other rows open something and show a
// disclosure indicator.

#include "Application/Settings/SettingItem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>

namespace halvane {

class SettingSwitchTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* reuseIdentifier = "SettingSwitchCell";
  using SwitchHandler = std::function<void(SettingItem& setting, bool on)>;

  explicit SettingSwitchTableViewCell(std::string reuseIdentifier = "SettingSwitchCell");

  std::shared_ptr<platform::Label> settingTitle;
  std::shared_ptr<platform::Label> settingDescription;
  std::shared_ptr<platform::Switch> settingSwitch;
  SwitchHandler onSwitchValueChanged;
  std::shared_ptr<SettingItem> setting;

  void awakeFromNib() {}
  void configure(const SettingItem* with);
  // The switch's value-changed action: the handler gets the row and the
  // switch's state, when both are there.
  void onSwitchValueDidChanged();
  void prepareForReuse() override;
};

}  // namespace halvane
