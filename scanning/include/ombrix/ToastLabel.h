#pragma once
// The short-message label of the scanning views: white text centred on a
// translucent black rounded background, with inner margins. Its style is
// applied at every draw, over whatever was set before.

#include "platform/ui/Label.h"

namespace ombrix {

class ToastLabel : public platform::Label {
 public:
  explicit ToastLabel(platform::Rect frame = {}) : Label(frame) {}

  double topInset = 5;
  double bottomInset = 5;
  double leftInset = 16;
  double rightInset = 16;

  void draw(platform::Rect rect) override;
  void drawText(platform::Rect rect) override;
  std::optional<platform::Size> intrinsicContentSize() const override;
  platform::Size sizeThatFits(platform::Size size) const override;
  // Round ends: clips to its bounds with a corner radius of half its height.
  void layoutSubviews() override;
};

}  // namespace ombrix
