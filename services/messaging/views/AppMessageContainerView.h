#pragma once
// A view, placed by its owner, that shows in-app messages one at a time: a
// banner slides up from the container's bottom edge, stays for the
// message's display time (or until closed or replaced) and slides out. A
// newer message replaces an untimed banner at once and waits for a timed
// one (one message waits at most; a newer one replaces it). A tap on a
// banner posts a click event and opens the message's action link.
//
// Held by std::shared_ptr; used on the main thread. onInAppMessageReceive
// has the shape of the messaging service's in-app message handler.

#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/View.h"
#include "services/common/ServerError.h"
#include "services/messaging/views/AppMessage.h"

namespace platform {
class LayoutConstraint;
class PropertyAnimator;
} // namespace platform

namespace plexa {

class AppMessageContainerViewDelegate;
class AppMessageView;

class AppMessageContainerView : public platform::View {
public:
    // Where a banner's bottom edge sits below the container's: a new one
    // starts 60 points below, rests aligned, and leaves 80 points below.
    static constexpr double kStartOffset = 60;
    static constexpr double kEndOffset = 80;
    static constexpr double kMinimumHeight = 60;
    static constexpr double kShowDamping = 0.9;
    static constexpr double kCloseDamping = 1.0;

    // Made in code: clips its banners to its bounds.
    explicit AppMessageContainerView(platform::Rect frame = {});
    struct FromInterfaceFile {};
    // Made from an interface file: keeps the file's clipping.
    explicit AppMessageContainerView(FromInterfaceFile);
    ~AppMessageContainerView() override;

    // Seconds of each slide when animated; 0.3 at first.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    std::shared_ptr<AppMessageContainerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AppMessageContainerViewDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<AppMessageView>& currentAppMessageView() const { return currentAppMessageView_; }
    const std::shared_ptr<platform::LayoutConstraint>& currentBottomConstraint() const { return currentBottomConstraint_; }
    const std::optional<AppMessage>& nextAppMessage() const { return nextAppMessage_; }
    const std::shared_ptr<platform::PropertyAnimator>& animator() const { return animator_; }

    // A message is displayed with animation; a failure is logged.
    void onInAppMessageReceive(std::expected<AppMessage, ServerError> data);
    // Nothing when the shown banner has the same id; otherwise shows it,
    // replaces an untimed banner with it, or keeps it waiting for a timed one.
    void display(const AppMessage& appMessage, bool animated);
    // Slides the shown banner out, then shows the waiting message, then
    // calls the completion (also without a banner).
    void close(bool animated, std::function<void()> completion);
    // Closes with animation: what the display timer calls.
    void close();
    // A tap on the banner: the click event, then the action link unless
    // the delegate declines.
    void appMessageDidTouched();

private:
    void show(const AppMessage& appMessage, bool animated);
    // Lays the container out through a new animator; stored in animator_.
    void runAnimator(bool animated, double damping);

    double animationDuration_ = 0.3;
    std::shared_ptr<AppMessageView> currentAppMessageView_;
    std::shared_ptr<platform::LayoutConstraint> currentBottomConstraint_;
    std::optional<AppMessage> nextAppMessage_;
    std::shared_ptr<platform::PropertyAnimator> animator_;
    std::weak_ptr<AppMessageContainerViewDelegate> delegate_;
};

} // namespace plexa
