#pragma once
// The thing shapes of a workspace, root of "ThingShapesNavigationController"
// in storyboard "Thing": paged, searchable, filterable and sortable. A
// confirmed choice creates a thing from the shape, paired at once with the
// list's tag code when it has one; the list then closes its presentation
// and tells `delegate` to open the new thing. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "ThingViewControllerDelegate.h"
#include "modules/common/FiltrablePaginedTableViewController.h"
#include "modules/common/SectionPagined.h"
#include "modules/thing/ThingsTableViewController.h"
#include "services/common/Service.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"

namespace plexa {
class Thing;
class ThingShapeService;
}  // namespace plexa

namespace halvane {

class ThingShapeTableViewCell : public ThingTableViewCell {
 public:
  static constexpr const char* reuseIdentifier = "ThingShapeCell";
  explicit ThingShapeTableViewCell(std::string reuseIdentifier = "ThingShapeCell");

  // The second line.
  std::weak_ptr<platform::Label> externalIdLabel;

 protected:
  std::optional<std::string> secondLine(const plexa::Thing& shape) const override;
};

using ThingShapesSection = SimplePaginedSection<std::shared_ptr<plexa::Thing>, NoPaginedSectionTitle>;

class ThingShapesTableViewController
    : public FiltrablePaginedTableViewController<ThingShapesSection, plexa::ThingFilter, plexa::ThingShapeSort> {
 public:
  using PaginedTableViewController::tableView;

  ThingShapesTableViewController();

  std::shared_ptr<plexa::ThingShapeService> thingShapeService;
  std::optional<std::string> pairingVxcode;
  std::weak_ptr<ThingViewControllerDelegate> delegate;
  std::optional<std::string> workspace;
  plexa::Tenant tenant = plexa::Tenant::Case::automatic;

  void closeButtonDidTouch();
  virtual void createThingAndPair(const std::shared_ptr<plexa::Thing>& shape);

  std::string cellIdentifier(platform::IndexPath at) override;
  std::shared_ptr<platform::TableViewCell> tableView(platform::TableView& tableView, const std::shared_ptr<plexa::Thing>& cellFor,
                                                     platform::IndexPath at) override;
  void didSelect(const std::shared_ptr<plexa::Thing>& object, platform::IndexPath at) override;
  std::shared_ptr<FilterViewController<plexa::ThingFilter>> filterViewController() override;
  std::shared_ptr<SortViewController<plexa::ThingShapeSort>> sortViewController() override;
  std::shared_ptr<plexa::Cancellable> fetch(plexa::Page page, const plexa::ThingFilter& filters,
                                            const std::vector<plexa::ThingShapeSort>& sorts, FetchCompletion completion) override;
  using FiltrablePaginedTableViewController::fetch;

  void loadView() override;
  void viewDidLoad() override;
  std::string className() const override { return "ThingShapesTableViewController"; }
};

}  // namespace halvane
