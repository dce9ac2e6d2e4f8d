/*
 * Builds the settings row's subviews at fixed frames and fills them from a SettingItem. configure
 * chooses between a switch row and a disclosure row by whether the item has a checked value. The
 * switch's value-changed action forwards the row and the switch's state to a handler the table
 * installs. prepareForReuse drops that handler and the row, so a recycled cell cannot report a
 * flip against a row it no longer shows.
 */
#include "Application/Settings/SettingSwitchTableViewCell.h"

#include "modules/common/Appearance.h"
#include "platform/foundation/TextCase.h"

namespace halvane {

SettingSwitchTableViewCell::SettingSwitchTableViewCell(std::string reuseIdentifier)
    : TableViewCell(std::move(reuseIdentifier)) {
  // A fixed 375×64 frame: the title sits at y 8, the description at y 32, and the switch at x 310.
  setFrame(platform::Rect(0, 0, 375, 64));
  settingTitle = std::make_shared<platform::Label>(platform::Rect(16, 8, 280, 22));
  settingDescription = std::make_shared<platform::Label>(platform::Rect(16, 32, 280, 22));
  // Zero lines lets the description wrap onto as many lines as its text needs.
  settingDescription->setNumberOfLines(0);
  settingSwitch = std::make_shared<platform::Switch>(platform::Rect(310, 16, 51, 31));
  settingSwitch->setAccessibilityIdentifier("settingSwitch");
  contentView().addSubview(settingTitle);
  contentView().addSubview(settingDescription);
  contentView().addSubview(settingSwitch);
}

void SettingSwitchTableViewCell::configure(const SettingItem* with) {
  // A null item gives an empty title and description, a hidden switch that is off, and the
  // fallback accessibility identifier.
  settingTitle->setText(with ? platform::uppercased(with->title) : std::string());
  settingDescription->setText(with && with->description ? *with->description : std::string());
  const bool hasSwitch = with && with->checked.has_value();
  settingSwitch->setHidden(!hasSwitch);
  // The switch is off whenever there is no item or no checked value. For example, checked = true
  // turns it on, with animation.
  settingSwitch->setOn(hasSwitch && *with->checked, true);
  // The identifier becomes the row's own identifier, e.g. "settings_vibration", so each switch can
  // be told apart.
  settingSwitch->setAccessibilityIdentifier(with ? with->identifier : std::string("settingSwitch"));
  settingSwitch->setOnTintColor(appearance().mainColor());
  settingSwitch->setTintColor(appearance().mainColor());
  if (hasSwitch) {
    setSelectionStyle(platform::TableViewCellSelectionStyle::none);
    setAccessoryType(platform::TableViewCellAccessoryType::none);
  } else {
    setSelectionStyle(platform::TableViewCellSelectionStyle::gray);
    setAccessoryType(platform::TableViewCellAccessoryType::disclosureIndicator);
  }
  // The cell owns its switch, so the action may point at the cell.
  settingSwitch->addTarget(this, "onSwitchValueDidChanged", platform::ControlEvent::valueChanged,
                           [this](platform::Control&) { onSwitchValueDidChanged(); });
}

void SettingSwitchTableViewCell::onSwitchValueDidChanged() {
  // The handler is missing on rows without a checked value and after reuse; a flip then changes
  // nothing.
  if (!setting || !onSwitchValueChanged) return;
  onSwitchValueChanged(*setting, settingSwitch->isOn());
}

void SettingSwitchTableViewCell::prepareForReuse() {
  TableViewCell::prepareForReuse();
  onSwitchValueChanged = nullptr;
  setting.reset();
}

}  // namespace halvane
