/*
 * Runs the still-image scan screen. loadView builds the picture, the overlay, the exit button and
 * the error panel, and keeps them through weak outlets. viewDidLoad shows any given image and
 * starts a scan, and viewDidAppear asks for a source when there is still no picture. A picked
 * image is stored, and the scan starts once the picker has closed. The scan runs on its own
 * operation queue. On success the codes go to the delegate and the screen closes. On failure the
 * error panel slides up, and its action asks for a source again. Callbacks capture weak
 * references, so a closed screen is not kept alive.
 */
#include "modules/sniper/controller/SniperViewController.h"

#include "modules/common/ErrorTexts.h"
#include "modules/common/ErrorView.h"
#include "modules/common/ShowSniperAnimator.h"
#include "modules/sniper/controller/OverlayView.h"
#include "ombrix/SniperOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/foundation/TextCase.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "services/common/Log.h"

#include <sstream>

namespace halvane {

namespace {

// Formats the codes for the log as a quoted, comma-separated list: {"A", "B"} gives ["A", "B"],
// and no codes gives [].
std::string describe(const std::vector<std::string>& codes) {
  std::ostringstream out;
  out << "[";
  for (std::size_t i = 0; i < codes.size(); ++i) out << (i ? ", " : "") << '"' << codes[i] << '"';
  out << "]";
  return out.str();
}

}  // namespace

SniperViewController::SniperViewController() {
  setModalPresentationStyle(platform::ModalPresentationStyle::fullScreen);
  setModalTransitionStyle(platform::ModalTransitionStyle::crossDissolve);
}

// The screen sets itself as its own transitioning delegate, and that needs the shared pointer.
// Screens made this way present through ShowSniperAnimator.
std::shared_ptr<SniperViewController> SniperViewController::make() {
  auto screen = std::make_shared<SniperViewController>();
  screen->setTransitioningDelegate(screen);
  return screen;
}

// shared_from_this needs the screen to be owned by a shared_ptr, such as one from make.
std::shared_ptr<SniperViewController> SniperViewController::self() {
  return std::static_pointer_cast<SniperViewController>(shared_from_this());
}

void SniperViewController::loadView() {
  BaseViewController::loadView();
  auto root = view();
  root->setBackgroundColor(platform::Color{0, 0, 0, 1});
  auto picture = std::make_shared<platform::ImageView>(root->bounds());
  picture->setLayoutRule(platform::LayoutRule::fillSuperview);
  picture->setContentMode(platform::ContentMode::scaleAspectFit);
  picture->setAccessibilityIdentifier("imageView");
  root->addSubview(picture);
  auto overlay = std::make_shared<OverlayView>(root->bounds());
  overlay->setLayoutRule(platform::LayoutRule::fillSuperview);
  root->addSubview(overlay);
  auto exit = std::make_shared<platform::Button>(platform::Rect(16, 54, 44, 44));
  exit->setImageName("sniper_close");
  exit->setAccessibilityIdentifier("exitButton");
  exit->addTarget(this, "cancelButtonDidTouch:", platform::ControlEvent::touchUpInside,
                  [this](platform::Control&) { cancelButtonDidTouch(); });
  root->addSubview(exit);

  // The panel is 100 points high and inset 16 points on each side. Its vertical place comes from
  // the bottom constraint.
  auto panel = std::make_shared<ErrorView>(platform::Rect(16, 0, root->bounds().width() - 32, 100));
  panel->setAccessibilityIdentifier("errorView");
  auto message = std::make_shared<platform::Label>(platform::Rect(16, 12, panel->frame().width() - 32, 40));
  message->setNumberOfLines(0);
  auto action = std::make_shared<platform::Button>(platform::Rect(16, 56, panel->frame().width() - 32, 32));
  action->setAccessibilityIdentifier("errorActionButton");
  panel->addSubview(message);
  panel->addSubview(action);
  panel->messageLabel = message;
  panel->setActionButton(action);
  panel->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(panel);
  // root.bottom = panel.bottom - 200 puts the panel 200 points below the screen, so it starts
  // hidden. The constraint is kept so slideErrorView can change its constant.
  auto bottom = root->bottomAnchor().constraintEqualTo(panel->bottomAnchor(), -200);
  platform::LayoutConstraint::activate({
      panel->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 16),
      root->trailingAnchor().constraintEqualTo(panel->trailingAnchor(), 16),
      panel->heightAnchor().constraintEqualToConstant(100),
      bottom,
  });
  // The outlets are weak, and the view hierarchy owns the views.
  overlayView = overlay;
  imageView = picture;
  exitButton = exit;
  errorView = panel;
  bottomMessageConstrant = bottom;
}

void SniperViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  if (auto bottom = bottomMessageConstrant.lock()) bottom->setConstant(-200);
  if (auto picture = imageView.lock()) picture->setImage(image);
  // With no image this returns at once, and viewDidAppear then asks for a source.
  launchScanningPicture();
  if (auto panel = errorView.lock()) {
    std::weak_ptr<SniperViewController> weak = self();
    // The panel's action starts over by asking for a new picture source.
    panel->onActionClick = [weak] {
      if (auto screen = weak.lock()) screen->choosePictureSource();
    };
  }
}

void SniperViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // An image given by the opener is scanned from viewDidLoad, so only a screen without one prompts
  // here.
  if (!image) choosePictureSource();
}

void SniperViewController::cancelButtonDidTouch() {
  dismiss(true);
  if (auto listener = delegate.lock()) listener->sniperDidCancel(*this);
}

void SniperViewController::choosePictureSource() {
  auto alert = std::make_shared<platform::AlertController>(
      localized("SCANNER_TAKE_PICTURE_TITLE"), std::nullopt,
      isIpad() ? platform::AlertControllerStyle::alert : platform::AlertControllerStyle::actionSheet);
  std::weak_ptr<SniperViewController> weak = self();
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("SCANNER_TAKE_PICTURE_CAMERA"), platform::AlertActionStyle::default_, [weak](platform::AlertAction&) {
        if (auto screen = weak.lock()) screen->presentPicker(platform::ImagePickerControllerSourceType::camera);
      }));
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("SCANNER_TAKE_PICTURE_LIBRARY"), platform::AlertActionStyle::default_, [weak](platform::AlertAction&) {
        if (auto screen = weak.lock()) screen->presentPicker(platform::ImagePickerControllerSourceType::photoLibrary);
      }));
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel, [weak](platform::AlertAction&) {
        auto screen = weak.lock();
        if (!screen) return;
        // Cancel closes the screen only when no picture has been chosen yet. The delegate is told
        // of the cancel in both cases.
        if (!screen->image) screen->dismiss(true);
        if (auto listener = screen->delegate.lock()) listener->sniperDidCancel(*screen);
      }));
  present(alert, true);
}

void SniperViewController::presentPicker(platform::ImagePickerControllerSourceType sourceType) {
  auto picker = std::make_shared<platform::ImagePickerController>();
  picker->setSourceType(sourceType);
  // The screen itself receives the picker's result or its cancel.
  picker->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(self()));
  present(picker, true);
}

void SniperViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController& /*picker*/,
                                                         const platform::ImagePickerInfo& info) {
  // A result with no original image is handled as a cancel: the screen closes and the delegate is
  // told.
  if (!info.originalImage) {
    dismiss(true);
    if (auto listener = delegate.lock()) listener->sniperDidCancel(*this);
    return;
  }
  image = info.originalImage;
  std::weak_ptr<SniperViewController> weak = self();
  // The new picture is shown and scanned only once the picker's dismissal has finished.
  dismiss(true, [weak] {
    auto screen = weak.lock();
    if (!screen) return;
    if (auto picture = screen->imageView.lock()) picture->setImage(screen->image);
    screen->launchScanningPicture();
  });
}

void SniperViewController::imagePickerControllerDidCancel(platform::ImagePickerController& /*picker*/) {
  std::weak_ptr<SniperViewController> weak = self();
  // Cancelling the picker goes back to the source choice rather than closing the screen.
  dismiss(true, [weak] {
    if (auto screen = weak.lock()) screen->choosePictureSource();
  });
}

void SniperViewController::slideErrorView(double constant) {
  if (auto bottom = bottomMessageConstrant.lock()) bottom->setConstant(constant);
  auto root = view();
  // A spring animation of 0.3 s, with damping 0.8 and initial velocity 0.2, animates the
  // constraint change through layoutIfNeeded.
  platform::View::animate(std::chrono::duration<double>(0.3), std::chrono::duration<double>(0), 0.8, 0.2,
                          platform::AnimationOptions::none, [root] { root->layoutIfNeeded(); });
}

void SniperViewController::launchScanningPicture() {
  if (!image) return;
  // Any panel left from an earlier failed scan is hidden before the new scan starts.
  slideErrorView(-200);
  if (auto overlay = overlayView.lock()) {
    overlay->setDimmed(true);
    overlay->startScanAnimation();
  }
  std::weak_ptr<SniperViewController> weak = self();
  auto operation = std::make_shared<ombrix::SniperOperation>(*image, [weak](ombrix::SniperResult result) {
    auto screen = weak.lock();
    if (!screen) return;
    // The overlay is cleared and the bar stopped whatever the result is.
    if (auto overlay = screen->overlayView.lock()) {
      overlay->setDimmed(false);
      overlay->stopScanAnimation();
    }
    // On failure the screen stays open with the error panel, so another picture can be tried.
    if (!result) {
      plexa::Log("Error occured to sniper : " + result.error().description(), plexa::LogLevel::debug);
      screen->showScanError();
      return;
    }
    plexa::Log("Vxcode : " + describe(*result), plexa::LogLevel::debug);
    // The delegate gets the codes before the screen closes itself.
    if (auto listener = screen->delegate.lock()) listener->sniper(*screen, *result);
    screen->dismiss(true);
  });
  // Each scan gets a fresh queue, and the queue of an earlier scan is no longer held here.
  scanQueue_ = std::make_shared<platform::OperationQueue>("sniper");
  scanQueue_->addOperation(operation);
}

void SniperViewController::showScanError() {
  if (auto panel = errorView.lock()) {
    if (auto message = panel->messageLabel.lock()) message->setText(localized("SNIPER_SNACKBAR_MESSAGE"));
    if (auto action = panel->actionButton()) {
      action->setTitle(platform::uppercased(localized("SNIPER_SNACKBAR_ACTION")), platform::ControlState::normal);
    }
  }
  // A constant of 20 lifts the panel so that its bottom sits 20 points above the screen's bottom.
  slideErrorView(20);
}

std::shared_ptr<platform::ViewControllerAnimatedTransitioning> SniperViewController::animationControllerForPresented(
    platform::ViewController& /*presented*/, platform::ViewController& /*presenting*/, platform::ViewController& /*source*/) {
  return std::make_shared<ShowSniperAnimator>();
}

}  // namespace halvane
