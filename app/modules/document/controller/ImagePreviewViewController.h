#pragma once
// A picture shown over the current screen on an 80 % black veil, fitted
// without distortion; a touch anywhere closes it. Built in code only; the
// form engine's preview screen of the same name is another class.

#include <memory>
#include <optional>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/ViewController.h"

namespace platform {
class ImageView;
}

namespace halvane {

class ImagePreviewViewController : public platform::ViewController {
 public:
  // Presented over full screen with a cross-dissolve.
  explicit ImagePreviewViewController(std::optional<platform::Image> image);
  // From a coder: the image view and nothing else.
  ImagePreviewViewController();

  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }

  void loadView() override;
  // Closes the preview; the touches go no further.
  void touchesBegan(const std::vector<platform::Touch>& touches) override;
  std::string className() const override { return "ImagePreviewViewController"; }

 private:
  std::shared_ptr<platform::ImageView> imageView_;
};

}  // namespace halvane
