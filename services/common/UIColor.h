#pragma once
// The platform colour of an in-app message.

#include "platform/ui/Geometry.h"
#include "services/api/AppMessageAPI.h"

namespace plexa {

struct UIColor {
    using MessageColor = AppMessageAPI::MatchingAppMessageQuery::Data::MatchingAppMessage::Content::Color;
    // Each channel from 0..255 to 0..1, alpha like the others; nothing when
    // the answer lacks a channel.
    static std::optional<platform::Color> from(const MessageColor& messageColor);
};

} // namespace plexa
