#pragma once
// One in-app message: a coloured banner with a text, an optional icon, an
// optional action link and an optional display time.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/URL.h"
#include "platform/ui/Geometry.h"
#include "services/api/AppMessageAPI.h"

namespace plexa {

struct AppMessage {
    std::string id;
    std::string name;
    platform::Color color;
    std::string text;
    std::optional<platform::URL> icon;
    std::optional<platform::URL> action;
    // Seconds on screen; none: until closed or replaced.
    std::optional<std::int64_t> duration;
    std::optional<AppMessageAPI::AppMessageContext> initialContext;
    std::optional<std::string> vxcode;

    using MatchingAppMessage = AppMessageAPI::MatchingAppMessageQuery::Data::MatchingAppMessage;
    // The message of an answer; none when it has no text or lacks one of
    // its required fields (id, name, content, colour, an icon's link).
    static std::optional<AppMessage> init(const MatchingAppMessage& matchingAppMessage,
                                          std::optional<AppMessageAPI::AppMessageContext> initialContext,
                                          std::optional<std::string> vxcode);
};

} // namespace plexa
