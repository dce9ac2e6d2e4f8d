#pragma once
// The full-screen viewer of one tag picture over a backdrop; any touch
// closes it. The zoom transition moves and scales its image view.

#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>

namespace halvane {

class ImageDisplayerViewController : public platform::ViewController {
 public:
  ImageDisplayerViewController() = default;

  // Set by the opener before the view loads.
  std::optional<platform::Image> quorbImage;

  // Outlets, made with the view.
  std::weak_ptr<platform::ImageView> quorbImageView;
  std::weak_ptr<platform::View> backgroundView;

  void loadView() override;
  void viewDidLoad() override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;
  std::string className() const override { return "ImageDisplayerViewController"; }
};

}  // namespace halvane
