#pragma once
// The banner of one in-app message: its colour, an optional 30-point icon
// at the leading edge and the message's text in white, on as many lines as
// it needs. Made in code only: no interface file builds it.

#include <memory>

#include "platform/ui/View.h"
#include "services/messaging/views/AppMessage.h"

namespace platform {
class ImageView;
class Label;
} // namespace platform

namespace plexa {

class AppMessageView : public platform::View {
public:
    explicit AppMessageView(AppMessage appMessage, platform::Rect frame = {});

    // Nil until laid out.
    const std::shared_ptr<platform::Label>& messageLabel() const { return messageLabel_; }
    // Nil until laid out, and stays nil without an icon.
    const std::shared_ptr<platform::ImageView>& iconImage() const { return iconImage_; }
    const AppMessage& appMessage() const { return appMessage_; }

    // Colour, icon (its picture loaded from the icon's address) and label,
    // placed by constraints.
    void setupViews();

private:
    std::shared_ptr<platform::Label> messageLabel_;
    std::shared_ptr<platform::ImageView> iconImage_;
    const AppMessage appMessage_;
};

} // namespace plexa
