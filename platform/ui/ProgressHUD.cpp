/*
 * Lays an overlay over a view: `showAdded` builds one sized to the view's bounds, adds it as the
 * topmost subview and can fade it in. Hiding sets it hidden and, unless told otherwise, removes it
 * from its view. The delayed hide holds the overlay only weakly, so an overlay released before the
 * delay passes is not brought back.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <cmath>

namespace platform {

ProgressHUD::ProgressHUD() : label_(std::make_shared<Label>()), detailsLabel_(std::make_shared<Label>()) {
  setLayoutRule(LayoutRule::fillSuperview);
  addSubview(label_);
  addSubview(detailsLabel_);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showAdded(View& to, bool animated) {
  auto hud = std::make_shared<ProgressHUD>();
  hud->setFrame(to.bounds());
  to.addSubview(hud);
  if (animated) {
    hud->setAlpha(0);
    View::animate(std::chrono::duration<double>(0.3), [&] { hud->setAlpha(1); });
  }
  return hud;
}

std::vector<std::shared_ptr<ProgressHUD>> ProgressHUD::allHUDs(const View& forView) {
  std::vector<std::shared_ptr<ProgressHUD>> huds;
  for (const auto& subview : forView.subviews())
    if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(subview)) huds.push_back(std::move(hud));
  return huds;
}

void ProgressHUD::setProgress(double progress) {
  // NaN and infinities are ignored, and other values are clamped: 1.7 becomes 1.0 and -0.2 becomes
  // 0.0.
  if (std::isfinite(progress)) progress_ = std::clamp(progress, 0.0, 1.0);
}

void ProgressHUD::hide(bool animated) {
  // Taken off its view, the overlay may lose its last owner: keep it alive
  // to the end of this call.
  auto keep = weak_from_this().lock();
  // The fade runs before the hide, so it is recorded even though the overlay is hidden at once.
  if (animated) View::animate(std::chrono::duration<double>(0.3), [&] { setAlpha(0); });
  setHidden(true);
  if (removeOnHide_) removeFromSuperview();
}

void ProgressHUD::hide(bool animated, std::chrono::duration<double> afterDelay) {
  std::weak_ptr<View> weak = weak_from_this();
  DispatchQueue::main().asyncAfter(std::chrono::duration_cast<std::chrono::nanoseconds>(afterDelay), [weak, animated] {
    if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) self->hide(animated);
  });
}

}  // namespace platform
