/*
 * Runs the settings table. viewDidLoad builds the general and support sections from the stored
 * vibration value, wires the table, and adds a five-tap gesture on the navigation bar that appends
 * the debugging section. The section is appended at once if file logging is already on. Cells are
 * filled from rows found by index path. Switch changes go through switchValueChanged to Settings
 * or LogConfig. A selected row either performs its segue or shares the log file. settings is
 * optional, and every data-source method treats an absent list or an out-of-range index as empty.
 */
#include "Application/Settings/SettingsViewController.h"

#include "Application/Settings/Settings.h"
#include "Application/Settings/SettingSwitchTableViewCell.h"
#include "Application/Settings/SettingsSections.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/RegisterCell.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "services/common/Log.h"

namespace halvane {

void SettingsViewController::loadView() {
  BaseViewController::loadView();
  auto root = view();
  // The table starts at the root's bounds and then follows the root through the fill rule.
  tableView = std::make_shared<platform::TableView>(root->bounds(), platform::TableViewStyle::grouped);
  tableView->setAccessibilityIdentifier("settingsTable");
  tableView->setLayoutRule(platform::LayoutRule::fillSuperview);
  root->addSubview(tableView);
}

void SettingsViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(localized("SETTINGS_TITLE"));
  settings = generalAndSupportSections(Settings::shared().vibration());
  if (tableView) {
    // The casts need this controller to be owned by a shared_ptr, as shared_from_this does.
    auto self = std::dynamic_pointer_cast<SettingsViewController>(shared_from_this());
    registerCell<SettingSwitchTableViewCell>(*tableView, storyboard());
    tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
    tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
  }
  // Without a navigation controller there is no tap gesture. The debugging section then appears
  // only if file logging is already on.
  if (auto* navigation = navigationController()) {
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto taps = std::make_shared<platform::TapGestureRecognizer>(
        [weakSelf](platform::GestureRecognizer&) {
          // A weak capture: the bar keeps the recognizer, but the recognizer does not keep this
          // screen alive. Once the screen is gone, the taps do nothing.
          if (auto self = std::dynamic_pointer_cast<SettingsViewController>(weakSelf.lock())) self->enableDebbugingMode();
        },
        5);
    navigation->navigationBar().addGestureRecognizer(taps);
  }
  if (plexa::LogConfig::default_()->writeToFile()) enableDebbugingMode();
}

void SettingsViewController::enableDebbugingMode() {
  // The list is created empty if it was never built, so debugging may become its only section.
  if (!settings) settings.emplace();
  // A second activation (five more taps, or five taps on a screen that
  // opened with the section) would show the section twice.
  if (hasDebuggingSection(*settings)) return;
  // The Debug switch starts in the current file-logging state.
  settings->push_back(debuggingSection(plexa::LogConfig::default_()->writeToFile()));
  if (tableView) tableView->reloadData();
  plexa::Log("Debug mode is enabled.", plexa::LogLevel::debug);
}

void SettingsViewController::switchValueChanged(SettingItem& item, bool on) {
  // The row keeps the state, so a reload shows the switch as it was left.
  item.checked = on;
  // The identifier decides the effect; a row the mapping does not know only keeps its new checked
  // value.
  switch (switchEffect(item)) {
    case SwitchEffect::vibration:
      Settings::shared().setVibration(on);
      break;
    case SwitchEffect::fileLogging:
      plexa::LogConfig::default_()->setWriteToFile(on);
      break;
    case SwitchEffect::nothing:
      break;
  }
}

void SettingsViewController::shareLogFile() {
  const auto path = plexa::LogConfig::default_()->logPath();
  // Without a log path, or without the table that anchors the menu, nothing is presented.
  if (path.empty() || !tableView) return;
  // The controller is kept in a member so it stays alive while its menu is shown.
  documentInteractionController = std::make_shared<platform::DocumentInteractionController>(path);
  auto self = std::dynamic_pointer_cast<SettingsViewController>(shared_from_this());
  documentInteractionController->setDelegate(std::static_pointer_cast<platform::DocumentInteractionControllerDelegate>(self));
  // No menu (no log file yet): nothing is shared and nothing kept.
  if (!documentInteractionController->presentOptionsMenu(platform::Rect(), *tableView, true)) documentInteractionController.reset();
}

std::shared_ptr<SettingItem> SettingsViewController::item(platform::IndexPath indexPath) const {
  // A negative or out-of-range index gives nullptr, and cellForRowAt then shows an empty,
  // switchless row.
  if (!settings || indexPath.section < 0 || indexPath.row < 0) return nullptr;
  const auto section = static_cast<std::size_t>(indexPath.section);
  if (section >= settings->size()) return nullptr;
  const auto& items = (*settings)[section].items;
  const auto row = static_cast<std::size_t>(indexPath.row);
  return row < items.size() ? items[row] : nullptr;
}

int SettingsViewController::numberOfSections(platform::TableView&) {
  return settings ? static_cast<int>(settings->size()) : 0;
}

int SettingsViewController::numberOfRowsInSection(platform::TableView&, int section) {
  if (!settings || section < 0 || static_cast<std::size_t>(section) >= settings->size()) return 0;
  return static_cast<int>((*settings)[static_cast<std::size_t>(section)].items.size());
}

std::optional<std::string> SettingsViewController::titleForHeaderInSection(platform::TableView&, int section) {
  if (!settings || section < 0 || static_cast<std::size_t>(section) >= settings->size()) return std::nullopt;
  return (*settings)[static_cast<std::size_t>(section)].header;
}

std::shared_ptr<platform::TableViewCell> SettingsViewController::cellForRowAt(platform::TableView& table,
                                                                              platform::IndexPath indexPath) {
  // Every row uses the switch cell. A dequeued cell of another class is returned unconfigured.
  auto cell = table.dequeueReusableCell(SettingSwitchTableViewCell::reuseIdentifier, indexPath);
  auto row = std::dynamic_pointer_cast<SettingSwitchTableViewCell>(cell);
  if (!row) return cell;
  const auto shown = item(indexPath);
  row->configure(shown.get());
  row->setting = shown;
  // Only rows with a checked value get a handler; on the other rows the switch is hidden and any
  // flip is ignored.
  if (shown && shown->checked) {
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    // The handler captures the controller weakly, because the controller holds the table and the
    // table holds its cells.
    row->onSwitchValueChanged = [weakSelf](SettingItem& setting, bool on) {
      if (auto self = std::dynamic_pointer_cast<SettingsViewController>(weakSelf.lock())) self->switchValueChanged(setting, on);
    };
  }
  return row;
}

void SettingsViewController::didSelectRowAt(platform::TableView& table, platform::IndexPath indexPath) {
  if (const auto selected = item(indexPath)) {
    switch (rowSelection(*selected)) {
      case RowSelection::performSegue:
        // Dereferencing destination holds, because rowSelection returns performSegue only when
        // destination is set.
        performSegue(*selected->destination, shared_from_this());
        break;
      case RowSelection::shareLog:
        shareLogFile();
        break;
      case RowSelection::nothing:
        break;
    }
  }
  // Every tap is deselected, including rows that do nothing, so no highlight is left behind.
  table.deselectRow(indexPath, true);
}

}  // namespace halvane
