#pragma once
// The scan pager's right page: the customer and maintenance offers and the
// upgrade button, which takes a signed-in user to the upgrade web page and
// opens a new mail to the upgrade address for anyone else.

#include "Components/SwipeNavigation/SwipeNavigationViewController.h"
#include "modules/common/BaseViewController.h"

#include <memory>

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace halvane {

class LargeButton;

class UpgradeAccountViewController : public BaseViewController, public SwipableViewController {
 public:
  std::shared_ptr<platform::Label> customerTitleLabel;
  std::shared_ptr<platform::Label> customerDescrLabel;
  std::shared_ptr<LargeButton> becomeProButton;
  std::shared_ptr<platform::Label> technicalTitleLabel;
  std::shared_ptr<platform::Label> technicalDescrLabel;
  std::shared_ptr<platform::Button> backButton;

  // The pager owns its pages, so the page holds it weakly.
  std::shared_ptr<SwipeNavigationViewController> swipeNavigationController() const override { return swipe_.lock(); }
  void setSwipeNavigationController(const std::shared_ptr<SwipeNavigationViewController>& controller) override {
    swipe_ = controller;
  }

  bool hasOpaqueNavigationBar() const override { return false; }
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void prepare(platform::StoryboardSegue& segue, const std::any& sender) override;

  virtual void becomeProButtonDidTouch();
  virtual void backButtonDidTouch();

 private:
  std::weak_ptr<SwipeNavigationViewController> swipe_;
};

}  // namespace halvane
