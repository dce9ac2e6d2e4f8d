/*
 * Registers a screen's keyboard handlers with the default notification center for as long as the
 * observation object lives. It also computes and animates the constraint changes when the keyboard
 * rises or falls.
 */
#include "Application/Account/KeyboardObservation.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <chrono>

namespace halvane {

KeyboardObservation::~KeyboardObservation() { stop(); }

// A token of 0 means nothing is registered, so a second call removes nothing.
void KeyboardObservation::stop() {
  auto& center = platform::NotificationCenter::defaultCenter();
  if (showToken_ != 0) center.removeObserver(showToken_);
  if (hideToken_ != 0) center.removeObserver(hideToken_);
  showToken_ = hideToken_ = 0;
}

void KeyboardObservation::observe(Handler willShow, Handler willHide) {
  // Removing the earlier observers first lets a second call replace the first pair instead of
  // adding to it.
  stop();
  auto& center = platform::NotificationCenter::defaultCenter();
  showToken_ = center.addObserver(platform::Keyboard::willShowNotification, std::move(willShow));
  hideToken_ = center.addObserver(platform::Keyboard::willHideNotification, std::move(willHide));
}

void applyKeyboardLayout(platform::View* root, platform::LayoutConstraint* bottom, platform::LayoutConstraint* top,
                         KeyboardLayout layout) {
  // The constants are set before the animation, so layoutIfNeeded inside it animates the move.
  if (bottom != nullptr) bottom->setConstant(layout.bottom);
  if (top != nullptr) top->setConstant(layout.top);
  // A null root gives an empty weak pointer, and the animation block then does nothing.
  std::weak_ptr<platform::View> weakRoot = root != nullptr ? root->weak_from_this() : std::weak_ptr<platform::View>();
  platform::View::animate(std::chrono::duration<double>(0.4), std::chrono::duration<double>(0), 0.7, 0.2,
                          platform::AnimationOptions::none, [weakRoot] {
                            if (auto view = weakRoot.lock()) view->layoutIfNeeded();
                          });
}

void followKeyboardUp(const platform::Notification& notification, platform::View* root, platform::LayoutConstraint* bottom,
                      platform::LayoutConstraint* top, const platform::LayoutConstraint* header, double topOffset) {
  const auto frame = keyboardEndFrame(notification);
  if (!frame) return;
  // Without a header constraint the header height counts as 0.
  applyKeyboardLayout(root, bottom, top, keyboardShownLayout(frame->height(), header ? header->constant() : 0, topOffset));
}

void followKeyboardDown(platform::View* root, platform::LayoutConstraint* bottom, platform::LayoutConstraint* top) {
  applyKeyboardLayout(root, bottom, top, keyboardHiddenLayout());
}

}  // namespace halvane
