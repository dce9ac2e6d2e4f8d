#pragma once
// The onboarding tutorial: four full-screen pages (an image, a title and a
// text each) paged horizontally, with a next button and icon, and a skip
// button that reads "start" on the last page. It closes by dismissing.

#include "Application/Account/SideScreenRules.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace platform

namespace halvane {

class LargeButton;

// One page of the tutorial; setting `page` shows it.
class TutorialPageViewController : public platform::ViewController {
 public:
  static constexpr const char* sceneIdentifier = "TutorialPageController";

  std::shared_ptr<platform::ImageView> tutoImageView;
  std::shared_ptr<platform::Label> titleLabel;
  std::shared_ptr<platform::Label> textLabel;

  const std::optional<TutorialPage>& page() const { return page_; }
  void setPage(std::optional<TutorialPage> page);

  void loadView() override;
  void viewDidLoad() override;

 private:
  std::optional<TutorialPage> page_;
};

class TutorialViewController : public platform::ViewController, public platform::ScrollViewDelegate {
 public:
  // The four pages, their texts localized now.
  TutorialViewController();

  std::vector<TutorialPage> pages;
  std::shared_ptr<platform::ScrollView> scrollView;
  std::shared_ptr<LargeButton> nextButton;
  std::shared_ptr<LargeButton> skipButton;
  std::shared_ptr<platform::ImageView> iconNext;
  int currentPage = 0;
  std::shared_ptr<platform::LayoutConstraint> leadingNextButtonConstraint;
  std::shared_ptr<platform::LayoutConstraint> trailingSkipButtonConstraint;

  virtual void showNextPage();
  void updateButtons();
  void nextButtonDidTouch() { showNextPage(); }
  void skipButtonDidTouch();

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

  // The page screens, made at the first appearance.
  const std::vector<std::shared_ptr<TutorialPageViewController>>& pageScreens() const { return pageScreens_; }

 private:
  std::shared_ptr<TutorialPageViewController> makePageScreen();
  std::vector<std::shared_ptr<TutorialPageViewController>> pageScreens_;
};

}  // namespace halvane
