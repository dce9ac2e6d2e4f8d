#pragma once
// A screen's main view that tells its screen when each layout pass has
// placed the subviews (where a screen rearranges things after layout).

#include "platform/ui/View.h"

#include <functional>

namespace halvane {

class ScreenLayoutView : public platform::View {
 public:
  using View::View;
  // Run after each layout pass of this view.
  std::function<void()> didLayoutSubviews;

  void layoutSubviews() override {
    View::layoutSubviews();
    if (didLayoutSubviews) didLayoutSubviews();
  }
};

}  // namespace halvane
