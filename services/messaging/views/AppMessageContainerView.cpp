/*
 * Shows in-app messages one at a time by sliding banners through this container's bottom edge. A
 * received message goes to display, which either ignores it, shows it, closes an untimed banner
 * first, or stores it in nextAppMessage_ behind a timed one. show builds the banner, pins its
 * bottom edge to the container through currentBottomConstraint_ and animates that constraint to 0.
 * close animates the constraint down, then removes the banner and displays any waiting message.
 * Every callback holds the container weakly and does nothing once the container is gone.
 */
#include "services/messaging/views/AppMessageContainerView.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "events/Pellam.h"
#include "platform/dispatch/PerformRequests.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "services/common/Log.h"
#include "services/messaging/views/AppMessageContainerViewDelegate.h"
#include "services/messaging/views/AppMessageView.h"

namespace plexa {

namespace {

// A message's display time as a timer delay: negative times close at once,
// and the longest is capped so the timer's deadline stays representable.
std::chrono::duration<double> appMessageDisplayTime(std::int64_t seconds)
{
    constexpr std::int64_t kLongest = 1'000'000'000; // about 31 years
    // The clamp turns -5 seconds into 0, an immediate close, and 2,000,000,000 seconds into
    // 1,000,000,000.
    return std::chrono::duration<double>(static_cast<double>(std::clamp<std::int64_t>(seconds, 0, kLongest)));
}

std::shared_ptr<AppMessageContainerView> lockContainer(const std::weak_ptr<platform::View>& weak)
{
    // The cast is sound only because every weak pointer passed here comes from this container's
    // own weak_from_this.
    return std::static_pointer_cast<AppMessageContainerView>(weak.lock());
}

// Interface files name the container by its class.
const bool kAppMessageContainerRegistered = [] {
    // The factory uses the tag constructor, so a container built from an interface file skips the
    // clipping set in code.
    platform::Nib::registerClass("AppMessageContainerView", [] {
        return std::make_shared<AppMessageContainerView>(AppMessageContainerView::FromInterfaceFile{});
    });
    return true;
}();

} // namespace

AppMessageContainerView::AppMessageContainerView(platform::Rect frame) : View(frame)
{
    // Clipping hides a banner while it rests 60 points below the bottom edge before showing and 80
    // points below while leaving.
    layer().masksToBounds = true;
}

AppMessageContainerView::AppMessageContainerView(FromInterfaceFile) {}

// Delayed closes are keyed by this pointer, and cancelling them here keeps any from outliving the
// container.
AppMessageContainerView::~AppMessageContainerView() { platform::cancelPreviousPerformRequests(this); }

void AppMessageContainerView::onInAppMessageReceive(std::expected<AppMessage, ServerError> data)
{
    if (data) return display(*data, true);
    Log("Receive app message with error: " + data.error().description(), LogLevel::warning, __FILE__, __LINE__,
        "onInAppMessageReceive(data:)");
}

void AppMessageContainerView::display(const AppMessage& appMessage, bool animated)
{
    if (currentAppMessageView_ && currentAppMessageView_->appMessage().id == appMessage.id) return;
    // A newer message supersedes the waiting one; otherwise the close completion below would also
    // display the stale message.
    nextAppMessage_.reset();
    if (!currentAppMessageView_) return show(appMessage, animated);
    if (!currentAppMessageView_->appMessage().duration) {
        const std::weak_ptr<View> weak = weak_from_this();
        // The new message is shown only once the old banner has finished sliding out.
        close(animated, [weak, appMessage, animated] {
            if (auto self = lockContainer(weak)) self->show(appMessage, animated);
        });
        return;
    }
    // A timed banner finishes its time; this one follows it.
    nextAppMessage_ = appMessage;
}

void AppMessageContainerView::show(const AppMessage& appMessage, bool animated)
{
    // A running slide is stopped before a new animator replaces it.
    if (animator_) animator_->stopAnimation(true);

    auto banner = std::make_shared<AppMessageView>(appMessage);
    banner->setTranslatesAutoresizingMaskIntoConstraints(false);
    banner->setupViews();
    currentAppMessageView_ = banner;
    if (auto delegate = this->delegate()) delegate->appMessageContainerView(*this, banner);

    const std::weak_ptr<View> weak = weak_from_this();
    // The tap handler holds the container weakly, because the container owns the banner and the
    // banner owns the recognizer.
    banner->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
        if (auto self = lockContainer(weak)) self->appMessageDidTouched();
    }));
    addSubview(banner);

    // Container bottom = banner bottom + constant: the banner starts below
    // the visible area.
    currentBottomConstraint_ = bottomAnchor().constraintEqualTo(banner->bottomAnchor(), -kStartOffset);
    platform::LayoutConstraint::activate({
        currentBottomConstraint_,
        banner->leadingAnchor().constraintEqualTo(leadingAnchor()),
        banner->trailingAnchor().constraintEqualTo(trailingAnchor()),
        banner->heightAnchor().constraintGreaterThanOrEqualToConstant(kMinimumHeight),
    });
    // Laying out now fixes that start position, so the animation slides from 60 below to 0 rather
    // than appearing in place.
    layoutIfNeeded();

    currentBottomConstraint_->setConstant(0);
    runAnimator(animated, kShowDamping);
    animator_->startAnimation();

    if (appMessage.duration) {
        // Only timed banners get a timer; untimed ones stay until a close or a new message.
        platform::performAfterDelay(this, appMessageDisplayTime(*appMessage.duration), [weak] {
            if (auto self = lockContainer(weak)) self->close();
        });
    }
}

void AppMessageContainerView::close(bool animated, std::function<void()> completion)
{
    if (animator_) animator_->stopAnimation(true);
    // A manual close cancels the pending timed close so it cannot close the next banner.
    platform::cancelPreviousPerformRequests(this);
    // A constant of -80 leaves the banner's bottom edge 80 points below the container's.
    if (currentBottomConstraint_) currentBottomConstraint_->setConstant(-kEndOffset);

    runAnimator(animated, kCloseDamping);
    const std::weak_ptr<View> weak = weak_from_this();
    animator_->addCompletion([weak, animated, completion = std::move(completion)](platform::ViewAnimatingPosition) {
        if (auto self = lockContainer(weak)) {
            if (const auto banner = self->currentAppMessageView_) {
                if (auto delegate = self->delegate()) {
                    // The message is copied before the banner is released just below.
                    const AppMessage closed = banner->appMessage();
                    delegate->appMessageContainerView(*self, closed);
                }
            }
            if (const auto banner = std::exchange(self->currentAppMessageView_, nullptr)) banner->removeFromSuperview();
            self->currentBottomConstraint_.reset();
            if (self->nextAppMessage_) {
                const AppMessage next = *self->nextAppMessage_;
                // next is a copy because display resets nextAppMessage_; with no current banner,
                // display now shows it.
                self->display(next, animated);
            }
        }
        // The completion runs even without a banner or after the container is gone.
        if (completion) completion();
    });
    animator_->startAnimation();
}

void AppMessageContainerView::close() { close(true, nullptr); }

void AppMessageContainerView::appMessageDidTouched()
{
    if (!currentAppMessageView_) return;
    const AppMessage message = currentAppMessageView_->appMessage();
    // A banner without an action posts no click event.
    if (!message.action) return;
    const std::string link = message.action->string();
    // The click event is posted before the delegate decides, so declined taps are still counted.
    pellam::Pellam::default_()->post(pellam::EventType::elementClicked(message.id, link, message.vxcode));
    if (auto delegate = this->delegate(); delegate && !delegate->appMessageContainerView(*this, *message.action, message))
        return;
    // The application's opener takes the app's own links, web, mail and
    // phone links, and refuses every other scheme.
    platform::Application::shared().open(link);
}

void AppMessageContainerView::runAnimator(bool animated, double damping)
{
    const std::weak_ptr<View> weak = weak_from_this();
    animator_ = std::make_shared<platform::PropertyAnimator>(
        std::chrono::duration<double>(animated ? animationDuration_ : 0), damping, [weak] {
            if (auto self = weak.lock()) self->layoutIfNeeded();
        });
}

} // namespace plexa
