#pragma once
// The round floating button of the list screens, with a loading spinner and
// springy show and hide animations.

#include "platform/ui/Control.h"

#include <memory>

namespace platform {
class ActivityIndicatorView;
}

namespace halvane {

class ActionButton : public platform::Button {
 public:
  using Button::Button;

  // A white spinner centred on the button, made on first use.
  platform::ActivityIndicatorView& activityIndicator();

  // Springs in from nothing (0.3 s); nothing when already shown.
  void show();
  // Springs out (0.3 s), then hides; nothing when already hidden.
  void hide();
  void startLoading();
  void stopLoading();

  void draw(platform::Rect rect) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ActivityIndicatorView> activityIndicator_;
};

}  // namespace halvane
