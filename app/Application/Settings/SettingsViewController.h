#pragma once
// The settings screen: a grouped list of the General section (vibration of
// new covers), the Support section (tutorial, about) and, revealed by five
// taps on the navigation bar or at once while the log is written to a
// file, the Debugging section that switches file logging and shares the
// log file.

#include "Application/Settings/SettingItem.h"
#include "modules/common/BaseViewController.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <optional>
#include <vector>

namespace halvane {

class SettingsViewController : public BaseViewController,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public platform::DocumentInteractionControllerDelegate {
 public:
  std::shared_ptr<platform::TableView> tableView;
  std::optional<std::vector<SettingSection>> settings;
  std::shared_ptr<platform::DocumentInteractionController> documentInteractionController;

  bool hasOpaqueNavigationBar() const override { return true; }
  // The scene: a grouped table filling the view.
  void loadView() override;
  void viewDidLoad() override;

  // Adds the Debugging section, unless it is already shown.
  virtual void enableDebbugingMode();
  // A row's switch moved.
  virtual void switchValueChanged(SettingItem& item, bool on);
  // Opens the system's open-in and share choices for the log file.
  virtual void shareLogFile();

  int numberOfSections(platform::TableView& tableView) override;
  int numberOfRowsInSection(platform::TableView& tableView, int section) override;
  std::optional<std::string> titleForHeaderInSection(platform::TableView& tableView, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;
  void didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;

  platform::ViewController* viewControllerForPreview(platform::DocumentInteractionController&) override { return this; }
  void didEndPreview(platform::DocumentInteractionController&) override { documentInteractionController.reset(); }

 private:
  std::shared_ptr<SettingItem> item(platform::IndexPath indexPath) const;
};

}  // namespace halvane
