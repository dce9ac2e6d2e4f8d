#pragma once
// One in-app message: a coloured banner with a text, an optional icon, an
// optional action link and an optional display time.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/URLComponents.h"
#include "platform/ui/Geometry.h"
#include "services/api/AppMessageAPI.h"

namespace plexa {

struct AppMessage {
    std::string id;
    std::string name;
    platform::Color color;
    std::string text;
    // Links of any scheme, as the platform gave them: the icon is fetched
    // only over http or https, the action opened only through the
    // application's link opener, which refuses unsafe schemes.
    std::optional<platform::URLComponents> icon;
    std::optional<platform::URLComponents> action;
    // Seconds on screen; none: until closed or replaced.
    std::optional<std::int64_t> duration;
    std::optional<AppMessageAPI::AppMessageContext> initialContext;
    std::optional<std::string> vxcode;

    using MatchingAppMessage = AppMessageAPI::MatchingAppMessageQuery::Data::MatchingAppMessage;
    // The message of an answer; none when it has no text or lacks one of
    // its required fields (id, name, content, colour, an icon's link). An
    // icon or action that is no absolute link (with a scheme) reads as none.
    static std::optional<AppMessage> init(const MatchingAppMessage& matchingAppMessage,
                                          std::optional<AppMessageAPI::AppMessageContext> initialContext,
                                          std::optional<std::string> vxcode);
};

} // namespace plexa
