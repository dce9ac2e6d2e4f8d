#pragma once
// A view that shows an image. Named images come from the resources'
// "images" folder ("<name>.png"); a name without a file gives a blank image
// that keeps its name, so screens and the describer still see it.

#include "platform/media/Image.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ContentMode { scaleToFill, scaleAspectFit, scaleAspectFill, center };

class ImageView : public View {
 public:
  explicit ImageView(Rect frame = {}) : View(frame) {}

  const std::optional<Image>& image() const { return image_; }
  // The name the image was set by, if it was.
  const std::string& imageName() const { return imageName_; }
  void setImage(std::optional<Image> image);
  void setImageNamed(std::string_view name);
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) { contentMode_ = mode; }

  std::optional<Size> intrinsicContentSize() const override;

 private:
  std::optional<Image> image_;
  std::string imageName_;
  ContentMode contentMode_ = ContentMode::scaleToFill;
};

}  // namespace platform
