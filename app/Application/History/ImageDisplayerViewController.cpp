/*
 * Builds the picture viewer's views in code: a dimmed backdrop that fills the root, and a square
 * image view that is as wide as the root and centred vertically. The zoom transition moves and
 * scales that image view.
 */
#include "Application/History/ImageDisplayerViewController.h"

namespace halvane {

void ImageDisplayerViewController::loadView() {
  platform::ViewController::loadView();
  auto root = view();
  auto backdrop = std::make_shared<platform::View>(root->bounds());
  backdrop->setLayoutRule(platform::LayoutRule::fillSuperview);
  backdrop->setBackgroundColor(platform::Color{0, 0, 0, 0.8});
  backdrop->setAccessibilityIdentifier("backgroundView");
  root->addSubview(backdrop);
  // The side comes from the width: on a 390×844 root the image view is 390×390 at y = 227.
  const double side = root->bounds().width();
  auto image = std::make_shared<platform::ImageView>(
      platform::Rect(0, (root->bounds().height() - side) / 2, side, side));
  image->setContentMode(platform::ContentMode::scaleAspectFit);
  image->setAccessibilityIdentifier("quorbImageView");
  root->addSubview(image);
  backgroundView = backdrop;
  quorbImageView = image;
}

void ImageDisplayerViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  if (auto image = quorbImageView.lock()) image->setImage(quorbImage);
}

void ImageDisplayerViewController::touchesBegan(const std::vector<platform::Touch>& /*touches*/) { dismiss(true); }

}  // namespace halvane
