/*
 * Builds a tab container: a row of equal-width buttons above a horizontally paging scroll view,
 * with a thin indicator under the row that follows the scroll offset. The pages are collected
 * while the view loads, since each tab segue of the scene appends its destination to tabs.
 * setupTabs then lays the pages side by side and makes one button per page. Layout passes re-place
 * the pages at the current width, scroll callbacks move the indicator, and a button touch scrolls
 * to the page whose index matches the button's title in tabTitles. The toptabs functions hold the
 * arithmetic and lookups, apart from any view.
 */
#include "modules/common/controller/tabs/TopTabBarViewController.h"

#include <algorithm>
#include <cmath>

#include "modules/common/ScreenLayoutView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StackView.h"
#include "services/common/Log.h"

namespace halvane {

namespace toptabs {

// Returns the position of the first equal title. With titles {"Files", "Links", "Files"}, the
// title "Files" gives 0 and "Links" gives 1; a missing or unmatched title gives none.
std::optional<std::size_t> tabIndex(const std::vector<std::string>& titles, const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  const auto found = std::find(titles.begin(), titles.end(), *title);
  if (found == titles.end()) return std::nullopt;
  return static_cast<std::size_t>(found - titles.begin());
}

// Dividing the offset by the page count turns a page-wide scroll into a tab-wide step. With width
// 300 and 3 pages, offset 600 (the third page) gives 200, which is the third button's leading
// edge.
double indicatorLeading(double contentOffsetX, std::size_t pages) {
  return pages == 0 ? 0 : contentOffsetX / static_cast<double>(pages);
}

// With width 300 and 3 pages, each tab, and so the indicator, is 100 wide; 0 pages give 0 rather
// than a division by zero.
double indicatorWidth(double width, std::size_t pages) { return pages == 0 ? 0 : width / static_cast<double>(pages); }

// Offset 450 over width 300 gives 1.5, truncated to page 1; a width of 0 or less, as before the
// view exists, gives 0.
int activeIndex(double contentOffsetX, double width) {
  if (width <= 0) return 0;
  return static_cast<int>(std::trunc(contentOffsetX / width));
}

}  // namespace toptabs

TopTabBarViewController::TopTabBarViewController()
    : scrollView(std::make_shared<platform::ScrollView>()),
      stackView(std::make_shared<platform::StackView>()),
      activeIndicator(std::make_shared<platform::View>()) {}

TopTabBarViewController::~TopTabBarViewController() = default;

void TopTabBarViewController::loadView() {
  auto root = std::make_shared<ScreenLayoutView>(platform::Screen::main().bounds());
  // The hook holds the controller weakly, so the root view does not keep it alive.
  // viewDidLayoutSubviews calls layoutIfNeeded, which can fire this hook again; the flag makes
  // that nested call return instead of recursing.
  root->didLayoutSubviews = [weakSelf = std::weak_ptr<ViewController>(weak_from_this())] {
    auto self = weakSelf.lock();
    if (!self) return;
    auto& tabs = static_cast<TopTabBarViewController&>(*self);
    if (tabs.inLayoutPass_) return;
    tabs.inLayoutPass_ = true;
    tabs.viewDidLayoutSubviews();
    tabs.inLayoutPass_ = false;
  };
  setView(root);
}

// Gives 0 while the view is not loaded, and the toptabs functions turn that into sizes of 0.
double TopTabBarViewController::width() const {
  auto root = viewIfLoaded();
  return root ? root->frame().width() : 0;
}

void TopTabBarViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto root = view();

  // The tab row, in the bar's colour.
  stackView->setAxis(platform::LayoutConstraintAxis::horizontal);
  stackView->setAlignment(platform::StackViewAlignment::fill);
  stackView->setDistribution(platform::StackViewDistribution::fillEqually);
  // The row takes the navigation bar's tint when there is a navigation controller, else the fixed
  // colour below.
  std::optional<platform::Color> rowColor;
  if (auto* navigation = navigationController()) rowColor = navigation->navigationBar().barTintColor();
  stackView->setBackgroundColor(rowColor.value_or(platform::Color{0, 0, 0, 1}));
  stackView->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(stackView);
  platform::LayoutConstraint::activate({stackView->topAnchor().constraintEqualTo(root->topAnchor()),
                                        stackView->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                        stackView->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
                                        stackView->heightAnchor().constraintEqualToConstant(45)});

  // The pages under it.
  scrollView->setDelegate(std::weak_ptr<platform::ScrollViewDelegate>(
      std::shared_ptr<platform::ScrollViewDelegate>(shared_from_this(), this)));
  // The delegate set just above is an aliasing pointer: it shares ownership with the controller
  // and points at its ScrollViewDelegate base. Because it is passed as a weak pointer, the scroll
  // view holds no strong reference back.
  scrollView->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(scrollView);
  platform::LayoutConstraint::activate({scrollView->topAnchor().constraintEqualTo(stackView->bottomAnchor()),
                                        scrollView->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                        scrollView->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
                                        scrollView->bottomAnchor().constraintEqualTo(root->bottomAnchor())});

  // The white bar under the active tab.
  activeIndicator->setBackgroundColor(platform::Color{1, 1, 1, 1});
  activeIndicator->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(activeIndicator);
  // Both indicator constraints are kept in fields so setupTabs and updateActiveIndicator can
  // change their constants later. The width starts at 0 and gets its value once the page count is
  // known.
  activeIndicatorWidthConstraint = activeIndicator->widthAnchor().constraintEqualToConstant(0);
  activeIndicatorLeadingConstraint = activeIndicator->leadingAnchor().constraintEqualTo(stackView->leadingAnchor());
  platform::LayoutConstraint::activate({activeIndicator->bottomAnchor().constraintEqualTo(stackView->bottomAnchor()),
                                        activeIndicator->heightAnchor().constraintEqualToConstant(5),
                                        activeIndicatorWidthConstraint, activeIndicatorLeadingConstraint});

  // Each tab segue of the scene adds one page.
  for (const auto& segue : segueTemplates())
    if (!segue.identifier.empty()) performSegue(segue.identifier, shared_from_this());

  // setupTabs must run after the loop above. Each performed TabSegue appends its destination to
  // tabs, so only now does tabs hold every page, in segueTemplates() order.
  setupTabs();
}

void TopTabBarViewController::setupTabs() {
  auto root = view();
  // Here the page height is the root's whole height; later layout passes use the scroll view's
  // height instead.
  const double w = width(), h = root->frame().height();
  const auto titles = tabTitles();
  // The content holds one page width per page. 3 pages at width 300 give a content width of 900,
  // and with paging on each swipe stops on a page boundary.
  scrollView->setContentSize({w * static_cast<double>(tabs.size()), h});
  scrollView->setPagingEnabled(true);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const auto& page = tabs[i];
    page->view()->setFrame(platform::Rect(w * static_cast<double>(i), 0, w, h));
    // addChild, then adding the view, then didMove is the usual child-controller containment
    // order.
    addChild(page);
    scrollView->addSubview(page->view());
    page->didMove(this);

    auto button = std::make_shared<platform::Button>();
    // With fewer titles than pages, the extra buttons get an empty title, and selectTab ignores a
    // button with an empty title.
    button->setTitle(i < titles.size() ? titles[i] : std::string(), platform::ControlState::normal);
    button->setBackgroundColor(stackView->backgroundColor());
    button->setFont(platform::Font::systemFont(13, platform::FontWeight::medium));
    // The touch handler holds the controller weakly and passes the button to tabButtonDidTouch,
    // which calls selectTab.
    button->addTarget(this, "tabButtonDidTouchWithSender:", platform::ControlEvent::touchUpInside,
                      [weakSelf = std::weak_ptr<ViewController>(weak_from_this())](platform::Control& sender) {
                        if (auto self = weakSelf.lock())
                          static_cast<TopTabBarViewController&>(*self).tabButtonDidTouch(static_cast<platform::Button&>(sender));
                      });
    stackView->addArrangedSubview(button);
  }
  // Sets the indicator to one tab's width. Its leading edge is set from the scroll offset in
  // updateActiveIndicator.
  activeIndicatorWidthConstraint->setConstant(toptabs::indicatorWidth(w, tabs.size()));
  root->layoutIfNeeded();
}

void TopTabBarViewController::viewDidLayoutSubviews() {
  // Re-places every page at the current width, as after a size change, so the pages and the
  // content size agree with that width.
  const double w = width(), h = scrollView->frame().height();
  scrollView->setContentSize({w * static_cast<double>(tabs.size()), h});
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    auto pageView = tabs[i]->view();
    pageView->setFrame(platform::Rect(w * static_cast<double>(i), 0, w, h));
    pageView->layoutIfNeeded();
  }
  updateActiveIndicator();
}

void TopTabBarViewController::updateActiveIndicator() {
  // Returns while the constraints do not exist yet, that is, before viewDidLoad has made them.
  if (!activeIndicatorLeadingConstraint || !activeIndicatorWidthConstraint) return;
  activeIndicatorLeadingConstraint->setConstant(toptabs::indicatorLeading(scrollView->contentOffset().x, tabs.size()));
  activeIndicatorWidthConstraint->setConstant(toptabs::indicatorWidth(width(), tabs.size()));
  view()->layoutIfNeeded();
}

void TopTabBarViewController::scrollViewDidScroll(platform::ScrollView& scrolled) {
  updateActiveIndicator();
  // activeIndex records the page under the leading edge, as a whole number from the truncation in
  // toptabs::activeIndex.
  activeIndex = toptabs::activeIndex(scrolled.contentOffset().x, width());
}

void TopTabBarViewController::selectTab(platform::Button& for_) {
  const auto title = for_.title(platform::ControlState::normal);
  // An empty title counts as none, so such a button scrolls nowhere. With duplicate titles, the
  // first page with that title is shown.
  const auto index = toptabs::tabIndex(tabTitles(), title.empty() ? std::nullopt : std::optional(title));
  if (!index) return;
  const double w = width();
  // Scrolls, animated, to that page's rectangle: index 2 at width 300 targets x 600 to 900.
  scrollView->scrollRectToVisible(platform::Rect(w * static_cast<double>(*index), 0, w, scrollView->frame().height()), true);
}

void TabSegue::perform() {
  // Only a TopTabBarViewController source can take a page. Any other source is logged at debug
  // level and nothing is added.
  auto container = std::dynamic_pointer_cast<TopTabBarViewController>(source());
  if (!container) {
    plexa::Log("Failed perform segue " + identifier() +
                   " because source view controller must be an instance of TopTabBarViewController.",
               plexa::LogLevel::debug);
    return;
  }
  // Appending means pages take the order in which the segues are performed; setupTabs places their
  // views later.
  container->tabs.push_back(destination());
}

// Returns a maker that builds a TabSegue from an identifier, a source and a destination, for the
// storyboard to create this kind of segue.
platform::SegueTemplate::Factory TabSegue::factory() {
  return [](std::string identifier, std::shared_ptr<platform::ViewController> source,
            std::shared_ptr<platform::ViewController> destination) {
    return std::make_shared<TabSegue>(std::move(identifier), std::move(source), std::move(destination));
  };
}

}  // namespace halvane
