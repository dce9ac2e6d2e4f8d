/*
 * Builds the contents of one banner. The constructor only stores the message; setupViews must be
 * called once afterwards, and calling it again would add a second label and icon. The icon, when
 * the message has one, is laid out before the label, because the label's leading edge is placed
 * after the icon's trailing edge.
 */
#include "services/messaging/views/AppMessageView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "services/messaging/views/UIImageView.h"

namespace plexa {

namespace {

constexpr double kBannerIconSide = 30;
constexpr double kBannerIconInset = 15;
constexpr double kBannerLabelSpacing = 15;
constexpr double kBannerLabelMargin = 8;

} // namespace

AppMessageView::AppMessageView(AppMessage appMessage, platform::Rect frame)
    : View(frame), appMessage_(std::move(appMessage))
{
}

void AppMessageView::setupViews()
{
    setBackgroundColor(appMessage_.color);

    if (appMessage_.icon) {
        iconImage_ = std::make_shared<platform::ImageView>();
        iconImage_->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(iconImage_);
        // The icon is 30 by 30 points, inset 15 from the leading edge and centred vertically.
        platform::LayoutConstraint::activate({
            iconImage_->widthAnchor().constraintEqualToConstant(kBannerIconSide),
            iconImage_->heightAnchor().constraintEqualToConstant(kBannerIconSide),
            iconImage_->leadingAnchor().constraintEqualTo(leadingAnchor(), kBannerIconInset),
            iconImage_->centerYAnchor().constraintEqualTo(centerYAnchor()),
        });
        // The picture loads asynchronously with no placeholder, so the icon stays empty until the
        // download finishes.
        UIImageView::loadImage(*iconImage_, appMessage_.icon->string(), std::nullopt);
    }

    messageLabel_ = std::make_shared<platform::Label>();
    messageLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(messageLabel_);
    // With an icon, the label starts 15 + 30 + 15 = 60 points in; without one, it starts 15 points
    // in.
    const auto leading = iconImage_ ? iconImage_->trailingAnchor() : leadingAnchor();
    // With 8-point margins on three sides, the label's height sets the banner's height above the
    // container's 60-point minimum.
    platform::LayoutConstraint::activate({
        messageLabel_->leadingAnchor().constraintEqualTo(leading, kBannerLabelSpacing),
        messageLabel_->topAnchor().constraintEqualTo(topAnchor(), kBannerLabelMargin),
        messageLabel_->trailingAnchor().constraintEqualTo(trailingAnchor(), -kBannerLabelMargin),
        messageLabel_->bottomAnchor().constraintEqualTo(bottomAnchor(), -kBannerLabelMargin),
    });
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setText(appMessage_.text);
    messageLabel_->setTextColor(platform::Color{1, 1, 1, 1});
}

} // namespace plexa
