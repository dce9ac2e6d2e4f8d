/*
 * Non-template set-up steps of the paged list screen, called from the template's loadView and
 * viewDidLoad. They set up the table's footer spinner, refresh control and skeleton support, the
 * search controller in the navigation item, the floating add button with its constraints, and the
 * navigation bar colours. They also give the plural section title, the sign-in notification name
 * and the log of a missing table. Each control gets the target and closure the screen passes, and
 * those closures call the screen's methods.
 */
#include "modules/common/PaginedTableViewController.h"

#include "modules/common/Appearance.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "services/auth/AuthService.h"

namespace halvane {

// Looks up the plural form of `key` for `total` and puts `total` into it, so the wording follows
// the count.
std::string paginedSectionTitle(const char* key, std::int64_t total) {
  const platform::FormatArgument arguments[] = {total};
  return platform::formatString(platform::Bundle::main()->localizedPluralString(key, static_cast<double>(total)), arguments);
}

namespace pagined {

namespace {
const platform::Color white{1, 1, 1, 1};
}

void setUpTable(platform::TableView& tableView, const std::shared_ptr<platform::ActivityIndicatorView>& footer,
                const std::shared_ptr<platform::RefreshControl>& refreshControl, const void* target, platform::Control::Action refresh) {
  tableView.setEstimatedRowHeight(platform::TableView::automaticDimension);
  tableView.setTableFooterView(footer);
  refreshControl->setTintColor(white);
  // The closure, which calls the screen's refresh, runs when the control's value changes on a
  // pull.
  refreshControl->addTarget(target, "refreshControlValueDidChanged", platform::ControlEvent::valueChanged, std::move(refresh));
  tableView.setRefreshControl(refreshControl);
  tableView.setBackgroundColor(platform::SystemColors::groupTableViewBackground());
  // Marks the table as able to show the loading skeleton, which the template turns on and off.
  tableView.setSkeletonable(true);
}

void setUpSearch(platform::ViewController& screen, const std::shared_ptr<platform::SearchController>& searchController) {
  auto& item = screen.navigationItem();
  item.searchController = searchController;
  item.hidesSearchBarWhenScrolling = false;
  searchController->setObscuresBackgroundDuringPresentation(false);
  auto& bar = searchController->searchBar();
  bar.setPlaceholder(platform::Bundle::main()->localizedString("PAIRING_SEARCH_BAR"));
  bar.setTintColor(white);
  bar.setBarStyle(platform::BarStyle::default_);
  searchController->setDefinesPresentationContext(false);
}

void setUpActionButton(platform::View& parent, const std::shared_ptr<ActionButton>& shared, const void* target,
                       platform::Control::Action touched) {
  auto& button = *shared;
  button.setTranslatesAutoresizingMaskIntoConstraints(false);
  button.setBackgroundColor(appearance().mainColor());
  button.setImage("icon_add", platform::ControlState::normal);
  button.setTintColor(white);
  button.addTarget(target, "actionButtonDidTouch:", platform::ControlEvent::touchUpInside, std::move(touched));
  auto& layer = button.layer();
  layer.shadowOffset = {1, 2};
  layer.shadowColor = platform::Color::white(0, 1);
  layer.shadowOpacity = 1;
  // Turned off so the shadow set just above is drawn outside the button's bounds.
  layer.masksToBounds = false;
  parent.addSubview(shared);
  // A 60-point square, set 20 points in from the parent's bottom and trailing edges.
  platform::LayoutConstraint::activate({
      button.bottomAnchor().constraintEqualTo(parent.bottomAnchor(), -20),
      button.trailingAnchor().constraintEqualTo(parent.trailingAnchor(), -20),
      button.widthAnchor().constraintEqualToConstant(60),
      button.heightAnchor().constraintEqualToConstant(60),
  });
}

void styleNavigationBar(platform::ViewController& screen) {
  auto* navigation = screen.navigationController();
  // A screen outside a navigation screen has no bar to style.
  if (!navigation) return;
  auto& bar = navigation->navigationBar();
  bar.setTintColor(white);
  bar.setBarTintColor(appearance().mainColor());
  bar.setTitleTextAttributes({white, std::nullopt});
  bar.setLargeTitleTextAttributes({white, std::nullopt});
}

std::shared_ptr<platform::TableView> addSceneTable(platform::View& view) {
  auto table = std::make_shared<platform::TableView>(view.bounds());
  // Keeps the table sized to fill the view as the view changes.
  table->setLayoutRule(platform::LayoutRule::fillSuperview);
  view.addSubview(table);
  return table;
}

std::string userLoggedInName() { return plexa::Notifications::userLoggedIn; }

void logMissingTable() { platform::SystemLog::error("A list screen has no table view"); }

}  // namespace pagined
}  // namespace halvane
