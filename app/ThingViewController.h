#pragma once
// The thing screen, root of the navigation screen that storyboard "Thing"
// starts with: one thing's picture, name, unique id and free attributes
// laid out by ThingTable. A user with the rights edits the values, chooses
// the attribute that serves as name, picture or unique id, adds and deletes
// attributes, changes the picture from the camera, the library or a link,
// explores an attribute into the things sharing its value, and confirms the
// pairing of a scanned code with this thing. The opener hears of changes
// through ThingViewControllerDelegate. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ThingViewControllerDelegate.h"
#include "modules/common/BaseViewController.h"
#include "modules/thing/ButtonTableViewCell.h"
#include "modules/thing/EditAttributeViewController.h"
#include "modules/thing/ThingTable.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/TableView.h"
#include "services/common/Service.h"

namespace platform {
class BarButtonItem;
class RefreshControl;
}  // namespace platform
namespace plexa {
class ServerError;
class Thing;
class ThingService;
}  // namespace plexa

namespace halvane {

class SnackBarView;

class ThingViewController : public BaseViewController,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate,
                            public platform::ImagePickerControllerDelegate,
                            public ButtonTableViewCellDelegate,
                            public EditAttributeViewControllerDelegate {
 public:
  static constexpr const char* editAttributeSegue = "EditAttributeSegue";

  ThingViewController();
  ~ThingViewController() override;

  std::optional<std::string> thingId;
  plexa::Tenant tenant = plexa::Tenant::Case::automatic;
  // None: the table's default modules.
  std::optional<ThingTable::Modules> modules;
  std::optional<std::vector<std::string>> attributesDisplayed;
  std::optional<std::vector<std::string>> attributesHidden;
  std::optional<bool> editable;
  std::optional<std::vector<std::string>> attributesNavigable;
  // A tag code to pair with this thing.
  std::optional<std::string> pairingVxcode;
  std::shared_ptr<SnackBarView> pairingSnackBar;
  // Told when the thing changed or was paired.
  std::weak_ptr<ThingViewControllerDelegate> delegate;
  bool thingUpdated = false;
  std::shared_ptr<plexa::ThingService> thingService;
  // The thing shown, when its opener has it already.
  std::shared_ptr<plexa::Thing> thing;
  std::shared_ptr<ThingTable> thingTable;
  std::weak_ptr<platform::BarButtonItem> closeBarButtonItem;
  std::shared_ptr<platform::BarButtonItem> editBarButtonItem;
  std::shared_ptr<platform::BarButtonItem> doneBarButtonItem;
  std::weak_ptr<platform::TableView> tableView;
  std::shared_ptr<platform::RefreshControl> refreshControl;

  virtual void fetchThing();
  virtual void reloadTable();
  virtual void showAttributeMenu(const std::shared_ptr<ThingTable::Row>& row);
  virtual void refreshThing();
  virtual void close();
  virtual void confirmDeleteAttribute(const ThingTable::Attribute& attribute);
  virtual void exploreAttribute(const ThingTable::Attribute& attribute);
  void deleteAttribute(const ThingTable::Attribute& attribute);
  void pairThing(const std::string& vxcode);

  void closeButtonDidTouch();
  void editButtonDidTouch();
  void doneButtonDidTouch();
  void refreshControlValueDidChanged();

  bool hasOpaqueNavigationBar() const override { return true; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;
  std::string className() const override { return "ThingViewController"; }

  // Table data source and delegate.
  int numberOfSections(platform::TableView&) override;
  int numberOfRowsInSection(platform::TableView&, int section) override;
  std::optional<std::string> titleForHeaderInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;
  bool canEditRowAt(platform::TableView&, platform::IndexPath indexPath) override;
  std::optional<double> estimatedHeightForRowAt(platform::TableView&, platform::IndexPath) override { return 192; }
  void didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override;
  std::optional<std::vector<std::shared_ptr<platform::TableViewRowAction>>> editActionsForRowAt(platform::TableView& tableView,
                                                                                               platform::IndexPath indexPath) override;

  // Image picker.
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

  void buttonTableViewCellDidTouch(ButtonTableViewCell& cell) override;
  void didUpdate(const ThingTable::Attribute& attribute, EditAttributeViewController::Attribute type) override;
  void didRemove(const std::string& attributeKey) override;

 private:
  std::shared_ptr<ThingViewController> self();
  std::weak_ptr<ThingViewController> weakSelf() { return self(); }
  void makePairingSnackBar();
  void showSkeleton();
  void hideSkeleton();
  // getThing with `thingId` and `tenant`; on success the thing is shown and
  // `succeeded` runs, on failure an alert whose Cancel closes the screen.
  void loadThing(std::function<void(ThingViewController&)> succeeded);
  void thingLoaded(std::expected<std::shared_ptr<plexa::Thing>, plexa::ServerError> result,
                   const std::function<void(ThingViewController&)>& succeeded);
  void reloadTableView();
  void presentPicker(platform::ImagePickerControllerSourceType source);
  std::shared_ptr<platform::TableViewRowAction> rowAction(const char* key, platform::TableViewRowAction::Style style,
                                                          std::function<void(ThingViewController&, platform::IndexPath)> run);

  // Loading skeleton: a picture row, a value row and three attribute rows.
  class SkeletonSource final : public platform::SkeletonTableViewDataSource {
   public:
    int numSections(platform::TableView&) override { return 3; }
    int numberOfRowsInSection(platform::TableView&, int section) override { return section == 2 ? 3 : 1; }
    std::string cellIdentifierForRowAt(platform::TableView&, platform::IndexPath indexPath) override;
  };

  std::shared_ptr<SkeletonSource> skeletonSource_ = std::make_shared<SkeletonSource>();
  std::optional<platform::NotificationCenter::Token> loggedInObservation_;
};

}  // namespace halvane
