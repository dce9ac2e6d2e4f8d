#pragma once
// A container that shows its pages side by side in a paging scroll view
// under a row of equal-width tab buttons, with a white bar under the active
// tab that follows the scrolling. The pages come from the scene's tab
// segues, performed in the storyboard's order while the view loads; a
// subclass gives one title per page.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/common/BaseViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Storyboard.h"

namespace platform {
class Button;
class LayoutConstraint;
class StackView;
class View;
}  // namespace platform

namespace halvane {

// Plain decisions of the container, kept apart so that tables can test them.
namespace toptabs {
// The page index of a tab title: the first equal entry of `titles`; none
// without a title or without a match.
std::optional<std::size_t> tabIndex(const std::vector<std::string>& titles, const std::optional<std::string>& title);
// The indicator's leading edge for a horizontal offset over `pages` pages
// (0 without pages).
double indicatorLeading(double contentOffsetX, std::size_t pages);
// The indicator's width: the container's width shared by the pages (0
// without pages).
double indicatorWidth(double width, std::size_t pages);
// The page shown at an offset: the whole part of offset / width (0 for a
// width of 0).
int activeIndex(double contentOffsetX, double width);
}  // namespace toptabs

class TopTabBarViewController : public BaseViewController, public platform::ScrollViewDelegate {
 public:
  TopTabBarViewController();
  ~TopTabBarViewController() override;

  std::shared_ptr<platform::ScrollView> scrollView;
  std::shared_ptr<platform::StackView> stackView;
  std::shared_ptr<platform::View> activeIndicator;
  std::vector<std::shared_ptr<platform::ViewController>> tabs;
  int activeIndex = 0;
  std::shared_ptr<platform::LayoutConstraint> activeIndicatorWidthConstraint;
  std::shared_ptr<platform::LayoutConstraint> activeIndicatorLeadingConstraint;

  bool hasOpaqueNavigationBar() const override { return true; }

  // One title per page, in page order; the base has none.
  virtual std::vector<std::string> tabTitles() const { return {}; }
  // Places the pages and makes one button per page.
  virtual void setupTabs();
  // Scrolls to the page of the button's title.
  virtual void selectTab(platform::Button& for_);
  virtual void updateActiveIndicator();
  void tabButtonDidTouch(platform::Button& sender) { selectTab(sender); }

  void loadView() override;
  void viewDidLoad() override;
  virtual void viewDidLayoutSubviews();
  void scrollViewDidScroll(platform::ScrollView& scrolled) override;

 private:
  double width() const;
  // The layout pass lays the view out again: it does not rerun inside itself.
  bool inLayoutPass_ = false;
};

// A tab segue adds its destination to the source container's pages; it
// presents nothing. From another kind of screen it logs and adds nothing.
class TabSegue : public platform::StoryboardSegue {
 public:
  using StoryboardSegue::StoryboardSegue;
  void perform() override;
  static platform::SegueTemplate::Factory factory();
};

}  // namespace halvane
