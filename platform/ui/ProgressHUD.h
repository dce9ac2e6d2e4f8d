#pragma once
// The progress overlay: a spinner (or a bar) on a rounded bezel, with an
// optional text, laid over a view while work runs. `showAdded` adds a new
// one on top of the view and answers it; overlays on one view stack, each
// hidden by whoever showed it.

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

enum class ProgressHUDMode { indeterminate, determinate, text };
enum class ProgressHUDBackgroundStyle { solidColor, blur };

class ProgressHUD : public View {
 public:
  ProgressHUD();

  // Added over `to`, filling it.
  static std::shared_ptr<ProgressHUD> showAdded(View& to, bool animated);
  // The overlays on `view`, bottom to top.
  static std::vector<std::shared_ptr<ProgressHUD>> allHUDs(const View& forView);

  ProgressHUDMode mode() const { return mode_; }
  void setMode(ProgressHUDMode mode) { mode_ = mode; }
  double progress() const { return progress_; }
  void setProgress(double progress);
  Label& label() { return *label_; }
  const Label& label() const { return *label_; }
  Label& detailsLabel() { return *detailsLabel_; }
  std::optional<Color> contentColor() const { return contentColor_; }
  void setContentColor(std::optional<Color> color) { contentColor_ = color; }
  ProgressHUDBackgroundStyle bezelStyle() const { return bezelStyle_; }
  void setBezelStyle(ProgressHUDBackgroundStyle style) { bezelStyle_ = style; }
  std::optional<Color> bezelColor() const { return bezelColor_; }
  void setBezelColor(std::optional<Color> color) { bezelColor_ = color; }
  bool removeFromSuperViewOnHide() const { return removeOnHide_; }
  void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }

  // Hides it (and takes it off its view) at once; animated, the fade is
  // recorded as a 0.3 s animation.
  void hide(bool animated);
  // Hides it once `afterDelay` has passed on the Clock.
  void hide(bool animated, std::chrono::duration<double> afterDelay);
  bool isShown() const { return !isHidden() && superview() != nullptr; }

 private:
  ProgressHUDMode mode_ = ProgressHUDMode::indeterminate;
  double progress_ = 0;
  std::shared_ptr<Label> label_;
  std::shared_ptr<Label> detailsLabel_;
  std::optional<Color> contentColor_;
  ProgressHUDBackgroundStyle bezelStyle_ = ProgressHUDBackgroundStyle::blur;
  std::optional<Color> bezelColor_;
  bool removeOnHide_ = true;
};

}  // namespace platform
