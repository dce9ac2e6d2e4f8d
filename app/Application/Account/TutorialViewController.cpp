/*
 * Builds the onboarding pager, in which each tutorial page is a child controller whose view sits
 * beside the others in a paging scroll view, with a next button, its arrow icon and a skip button
 * underneath. loadView builds the views, viewDidLoad styles and wires them, and viewDidAppear
 * creates and places the page screens. currentPage is the shared state. The next button and the
 * end of a swipe both change it, and updateButtons then derives the buttons' visibility, title and
 * constraints from it and the page count.
 */
#include "Application/Account/TutorialViewController.h"

#include "Application/Account/AccountTexts.h"
#include "Application/Account/ScreenActions.h"
#include "modules/common/Appearance.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LargeButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

#include <chrono>

namespace halvane {

namespace {

const platform::Color kWhite{1, 1, 1, 1};

}  // namespace

void TutorialPageViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 375, 667));
  tutoImageView = std::make_shared<platform::ImageView>(platform::Rect(40, 80, 295, 300));
  tutoImageView->setAccessibilityIdentifier("tutoImageView");
  titleLabel = std::make_shared<platform::Label>(platform::Rect(20, 400, 335, 30));
  textLabel = std::make_shared<platform::Label>(platform::Rect(20, 440, 335, 100));
  textLabel->setNumberOfLines(0);
  for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{tutoImageView, titleLabel, textLabel})
    root->addSubview(view);
  setView(root);
}

void TutorialPageViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(appearance().mainColor());
  titleLabel->setTextColor(kWhite);
  textLabel->setTextColor(kWhite);
}

// Stores the page and fills the views only when there is one, so setting nullopt leaves the
// previous picture and texts on screen. loadViewIfNeeded runs first so the labels exist even when
// the page is set before the view was shown.
void TutorialPageViewController::setPage(std::optional<TutorialPage> page) {
  page_ = std::move(page);
  if (!page_) return;
  loadViewIfNeeded();
  tutoImageView->setImageNamed(page_->image);
  titleLabel->setText(page_->title);
  textLabel->setText(page_->text);
}

// The pages are built once, here, from the localized "LANG_CODE" entry, with the localized
// function passed on for their texts.
TutorialViewController::TutorialViewController() : pages(tutorialPages(localized("LANG_CODE"), &localized)) {}

void TutorialViewController::loadView() {
  auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 375, 667));
  scrollView = std::make_shared<platform::ScrollView>(platform::Rect(0, 20, 375, 567));
  scrollView->setAccessibilityIdentifier("tutorialScrollView");
  scrollView->setPagingEnabled(true);
  root->addSubview(scrollView);
  nextButton = std::make_shared<LargeButton>();
  nextButton->setFrame(platform::Rect(20, 600, 160, 44));
  skipButton = std::make_shared<LargeButton>();
  skipButton->setFrame(platform::Rect(195, 600, 160, 44));
  iconNext = std::make_shared<platform::ImageView>(platform::Rect(150, 610, 24, 24));
  iconNext->setImageNamed("tutorial_next");
  for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{nextButton, skipButton, iconNext}) {
    view->setLayoutRule(platform::LayoutRule::none);
    root->addSubview(view);
  }
  // The buttons slide by their constraints; their other edges keep their frames.
  nextButton->setTranslatesAutoresizingMaskIntoConstraints(false);
  skipButton->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The constants repeat the frames: the next button's left edge is 20 in, and the skip button's
  // right edge is at 375 − 20 = 355, which is 195 + 160. Only the leading constraint is switched
  // on here; updateButtons sets both per page.
  leadingNextButtonConstraint = nextButton->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 20);
  trailingSkipButtonConstraint = skipButton->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -20);
  leadingNextButtonConstraint->setActive(true);
  setView(root);
}

void TutorialViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  if (auto* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
  scrollView->setBackgroundColor(appearance().mainColor());
  view()->setBackgroundColor(appearance().mainColor());
  nextButton->setBorderColor(kWhite);
  skipButton->setBorderColor(kWhite);
  iconNext->setTintColor(kWhite);
  nextButton->setTitle(buttonTitle("TUTORIAL_NEXT_BUTTON"));
  nextButton->setAccessibilityIdentifier("next_button");
  skipButton->setTitle(buttonTitle("TUTORIAL_SKIP_BUTTON"));
  skipButton->setAccessibilityIdentifier("skip_button");
  nextButton->setTitleColor(kWhite, platform::ControlState::normal);
  skipButton->setTitleColor(kWhite, platform::ControlState::normal);
  nextButton->addTarget(this, "nextButtonDidTouch:", platform::ControlEvent::touchUpInside,
                        weakAction(*this, &TutorialViewController::nextButtonDidTouch));
  skipButton->addTarget(this, "skipButtonDidTouch:", platform::ControlEvent::touchUpInside,
                        weakAction(*this, &TutorialViewController::skipButtonDidTouch));
  // shared_from_this needs the controller to be owned by a std::shared_ptr by the time its view
  // loads, or it throws std::bad_weak_ptr.
  scrollView->setDelegate(std::dynamic_pointer_cast<TutorialViewController>(shared_from_this()));
}

// Prefers the storyboard's "TutorialPageController" scene and falls back to a controller built in
// code when there is no storyboard or the scene is not a TutorialPageViewController.
std::shared_ptr<TutorialPageViewController> TutorialViewController::makePageScreen() {
  std::shared_ptr<TutorialPageViewController> page;
  if (auto board = storyboard()) {
    page = std::dynamic_pointer_cast<TutorialPageViewController>(
        board->instantiateViewController(TutorialPageViewController::sceneIdentifier));
  }
  return page ? page : std::make_shared<TutorialPageViewController>();
}

// Runs on every appearance, so the content size and the page frames follow the scroll view's
// current frame. With a 375-wide frame and three pages the content is 1125 wide, and page i sits
// at x = 375 × i.
void TutorialViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  scrollView->setContentInset({-20, 0, 0, 0});
  const auto frame = scrollView->frame();
  const double width = frame.width();
  const double height = frame.height();
  scrollView->setContentSize({width * static_cast<double>(pages.size()), height});
  // The pages are made once; a later appearance only places them again.
  if (pageScreens_.empty()) {
    for (const auto& content : pages) {
      auto page = makePageScreen();
      addChild(page);
      scrollView->addSubview(page->view());
      page->didMove(this);
      page->setPage(content);
      pageScreens_.push_back(page);
    }
  }
  for (std::size_t i = 0; i < pageScreens_.size(); ++i)
    pageScreens_[i]->view()->setFrame(platform::Rect(width * static_cast<double>(i), frame.origin.y, width, height));
  // Restarts at page 0 without animation and keeps the vertical offset, so the buttons computed
  // next match the visible page.
  currentPage = 0;
  scrollView->setContentOffset({0, scrollView->contentOffset().y});
  updateButtons();
}

// nextShown drives the next button, its leading constraint and, inside the animation, the arrow
// icon. startTitle switches the skip title and pins the skip button's trailing edge. The
// 0.2-second spring lays the skip button out again, so its move is animated. The block holds the
// controller weakly and does nothing once it has gone.
void TutorialViewController::updateButtons() {
  const auto buttons = tutorialButtons(currentPage, static_cast<int>(pages.size()));
  if (leadingNextButtonConstraint) leadingNextButtonConstraint->setActive(buttons.nextShown);
  if (trailingSkipButtonConstraint) trailingSkipButtonConstraint->setActive(buttons.startTitle);
  nextButton->setHidden(!buttons.nextShown);
  skipButton->setTitle(buttonTitle(buttons.startTitle ? "TUTORIAL_START_BUTTON" : "TUTORIAL_SKIP_BUTTON"));
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  platform::View::animate(std::chrono::duration<double>(0.2), std::chrono::duration<double>(0), 0.9, 0.1,
                          platform::AnimationOptions::none, [weak, hidden = !buttons.nextShown] {
                            auto self = std::dynamic_pointer_cast<TutorialViewController>(weak.lock());
                            if (!self) return;
                            self->skipButton->layoutIfNeeded();
                            self->iconNext->setHidden(hidden);
                          });
}

// Moves one page on only when canShowNextPage allows it. The target starts at the root width times
// the next index; from page 1 on a 375-wide root that is x = 750. currentPage advances at once
// rather than when the scroll ends.
void TutorialViewController::showNextPage() {
  if (!canShowNextPage(currentPage, static_cast<int>(pages.size()))) return;
  const auto bounds = view()->bounds();
  scrollView->scrollRectToVisible(
      platform::Rect(bounds.width() * static_cast<double>(currentPage + 1), 0, bounds.width(), bounds.height()), true);
  currentPage += 1;
  updateButtons();
}

void TutorialViewController::skipButtonDidTouch() { dismiss(true); }

// The page after a swipe is recomputed from the final horizontal offset and the scroll view's
// width, then the buttons follow.
void TutorialViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrolled) {
  currentPage = tutorialPageAt(scrolled.contentOffset().x, scrolled.frame().width());
  updateButtons();
}

}  // namespace halvane
