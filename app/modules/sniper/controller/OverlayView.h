#pragma once
// The still-image scan's overlay: a dimmed backdrop and a white scan bar
// that sweeps up and down over the picture while the scan runs.

#include "platform/ui/View.h"

#include <memory>

namespace halvane {

class OverlayView : public platform::View {
 public:
  explicit OverlayView(platform::Rect frame = {});

  double animationDuration = 0.3;
  // The bar; its alpha is its opacity. Made with the view, shown once the
  // sweep starts.
  const std::shared_ptr<platform::View> barLayer = std::make_shared<platform::View>();

  // Black at 30 % opacity, or clear, animated on "backgroundColor".
  virtual void setDimmed(bool dimmed);
  // The bar sweeps from top to bottom and back ("position.y", 1 s, 1000 times).
  virtual void startScanAnimation();
  // The bar fades out ("opacity").
  virtual void stopScanAnimation();

  void layoutSubviews() override;
};

}  // namespace halvane
