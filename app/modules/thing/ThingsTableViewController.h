#pragma once
// The thing list of one workspace, root of "ThingsNavigationController" in
// storyboard "Thing": paged, searchable, filterable and sortable. With a tag
// code it is the pairing picker: the code travels on to the thing screen or
// to the thing-shape list, which pair it and tell `delegate`. Users who
// manage things and thing shapes in the workspace get an add button that
// leads to the thing-shape list. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ThingViewControllerDelegate.h"
#include "modules/common/FiltrablePaginedTableViewController.h"
#include "modules/common/SectionPagined.h"
#include "services/common/Service.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"

namespace platform {
class ImageView;
class Label;
class Storyboard;
class TapGestureRecognizer;
}  // namespace platform
namespace plexa {
class ServerError;
class Thing;
class ThingService;
}  // namespace plexa

namespace halvane {

// A row of the thing list (and, with the external id in the second line,
// of the thing-shape list): picture, name and a second line; a tap on the
// picture calls `onImageClicked`.
class ThingTableViewCell : public platform::TableViewCell {
 public:
  static constexpr const char* reuseIdentifier = "ThingCell";
  using ImageClicked = std::function<void(ThingTableViewCell&)>;

  explicit ThingTableViewCell(std::string reuseIdentifier = "ThingCell");

  std::weak_ptr<platform::ImageView> thingImageView;
  std::weak_ptr<platform::Label> thingNameLabel;
  // The unique id (the external id in a shape row).
  std::weak_ptr<platform::Label> uniqueIdLabel;
  std::shared_ptr<platform::TapGestureRecognizer> tapGesture;
  std::shared_ptr<plexa::Thing> thing;
  ImageClicked onImageClicked;

  void configure(const std::shared_ptr<plexa::Thing>& thing);
  void thingImageDidTouch();

 protected:
  virtual std::optional<std::string> secondLine(const plexa::Thing& thing) const;
};

using ThingsSection = SimplePaginedSection<std::shared_ptr<plexa::Thing>>;

class ThingsTableViewController
    : public FiltrablePaginedTableViewController<ThingsSection, plexa::ThingFilter, plexa::ThingSort> {
 public:
  using PaginedTableViewController::tableView;

  ThingsTableViewController();

  std::shared_ptr<plexa::ThingService> thingService;
  // The code the picked thing is paired with.
  std::optional<std::string> pairingVxcode;
  // Handed on to the thing screen and the thing-shape list.
  std::weak_ptr<ThingViewControllerDelegate> delegate;
  std::optional<std::string> workspace;
  plexa::Tenant tenant = plexa::Tenant::Case::automatic;

  void closeButtonDidTouch();

  bool isActionButtonEnabled() const override;
  void actionButtonDidTouch(ActionButton& sender) override;
  std::string cellIdentifier(platform::IndexPath at) override;
  std::shared_ptr<platform::TableViewCell> tableView(platform::TableView& tableView, const std::shared_ptr<plexa::Thing>& cellFor,
                                                     platform::IndexPath at) override;
  void didSelect(const std::shared_ptr<plexa::Thing>& object, platform::IndexPath at) override;
  std::shared_ptr<FilterViewController<plexa::ThingFilter>> filterViewController() override;
  std::shared_ptr<SortViewController<plexa::ThingSort>> sortViewController() override;
  std::shared_ptr<plexa::Cancellable> fetch(plexa::Page page, const plexa::ThingFilter& filters, const std::vector<plexa::ThingSort>& sorts,
                                            FetchCompletion completion) override;
  using FiltrablePaginedTableViewController::fetch;

  void loadView() override;
  void viewDidLoad() override;
  std::string className() const override { return "ThingsTableViewController"; }
};

namespace thinglists {

// The close item of a list that is the root of its navigation screen.
void addCloseItem(platform::ViewController& list, std::function<void()> close);
// Removes the close item when the list is not its navigation's first screen.
void dropCloseItemWhenPushed(platform::ViewController& list);
// The row cells from the storyboard's prototype, else the class alone.
void registerRowCell(platform::TableView& table, const std::shared_ptr<platform::Storyboard>& storyboard, const char* identifier,
                     std::function<std::shared_ptr<platform::TableViewCell>()> make);
// Presents the picture of a row's image, when it shows one.
void previewRowImage(platform::ViewController& list, const ThingTableViewCell& cell);
// The sort choosers' title, "THINGS_SORT".
std::string sortTitle();
// The row cell of `identifier` filled with `shown`: its picture opens the
// preview, its accessory is the disclosure indicator.
std::shared_ptr<platform::TableViewCell> row(platform::ViewController& list, platform::TableView& table, const char* identifier,
                                             const std::shared_ptr<plexa::Thing>& shown, platform::IndexPath at);

}  // namespace thinglists

}  // namespace halvane
