/*
 * Shows one picture full screen over whatever is below it. The image-taking constructor first runs
 * the default one, which creates the image view, then sets the image, aspect-fit scaling and a
 * full-screen cross-dissolve presentation. loadView pins that view to the root view's edges on a
 * translucent black background. Any touch dismisses the controller.
 */
#include "modules/document/controller/ImagePreviewViewController.h"

#include <utility>

#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace halvane {

ImagePreviewViewController::ImagePreviewViewController() : imageView_(std::make_shared<platform::ImageView>()) {}

ImagePreviewViewController::ImagePreviewViewController(std::optional<platform::Image> image) : ImagePreviewViewController() {
  imageView_->setImage(std::move(image));
  imageView_->setContentMode(platform::ContentMode::scaleAspectFit);
  setModalPresentationStyle(platform::ModalPresentationStyle::overFullScreen);
  setModalTransitionStyle(platform::ModalTransitionStyle::crossDissolve);
}

// The image view pinned to the four edges of the view, on the veil.
void ImagePreviewViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  // Autoresizing-mask constraints must be off, or they would clash with the four edge anchors
  // activated below.
  imageView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root->addSubview(imageView_);
  platform::LayoutConstraint::activate({imageView_->topAnchor().constraintEqualTo(root->topAnchor()),
                                        imageView_->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
                                        imageView_->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
                                        imageView_->bottomAnchor().constraintEqualTo(root->bottomAnchor())});
  // Black at 0.8 alpha lets the screen underneath show through, since an over-full-screen
  // presentation leaves it in place.
  root->setBackgroundColor(platform::Color{0, 0, 0, 0.8});
}

void ImagePreviewViewController::touchesBegan(const std::vector<platform::Touch>& /*touches*/) { dismiss(true); }

}  // namespace halvane
