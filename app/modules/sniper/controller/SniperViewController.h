#pragma once
// The still-image scan: asks for a picture from the camera or the photo
// library (unless opened with one), scans it for tags while a bar sweeps
// over it, and gives the codes found to its delegate; a failed scan shows
// an error panel whose action starts over.

#include "modules/common/BaseViewController.h"
#include "platform/media/Image.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class ImageView;
class LayoutConstraint;
class OperationQueue;
}  // namespace platform

namespace halvane {

class ErrorView;
class OverlayView;
class SniperViewController;

class SniperViewControllerDelegate {
 public:
  virtual ~SniperViewControllerDelegate() = default;
  virtual void sniperDidCancel(SniperViewController& viewController) = 0;
  virtual void sniper(SniperViewController& viewController, const std::vector<std::string>& didFind) = 0;
};

class SniperViewController : public BaseViewController,
                             public platform::ImagePickerControllerDelegate,
                             public platform::ViewControllerTransitioningDelegate {
 public:
  SniperViewController();
  // A screen that is its own transitioning delegate.
  static std::shared_ptr<SniperViewController> make();

  std::weak_ptr<SniperViewControllerDelegate> delegate;
  // The picture to scan: from the opener, or from the picker.
  std::optional<platform::Image> image;
  // Outlets, made with the view.
  std::weak_ptr<OverlayView> overlayView;
  std::weak_ptr<platform::ImageView> imageView;
  std::weak_ptr<platform::Button> exitButton;
  std::weak_ptr<ErrorView> errorView;
  // The error panel's bottom offset: -200 hides it below the screen, 20 shows it.
  std::weak_ptr<platform::LayoutConstraint> bottomMessageConstrant;

  void loadView() override;
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  std::string className() const override { return "SniperViewController"; }

  virtual void choosePictureSource();
  virtual void launchScanningPicture();
  virtual void showScanError();
  void cancelButtonDidTouch();

  // The image picker.
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
  // The presentation runs the still-image animator; the dismissal the default.
  std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForPresented(
      platform::ViewController& presented, platform::ViewController& presenting, platform::ViewController& source) override;

 private:
  std::shared_ptr<SniperViewController> self();
  void presentPicker(platform::ImagePickerControllerSourceType sourceType);
  void slideErrorView(double constant);

  // The queue of the scan running or last run; one per scan.
  std::shared_ptr<platform::OperationQueue> scanQueue_;
};

}  // namespace halvane
