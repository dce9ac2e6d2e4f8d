#include "services/messaging/views/AppMessage.h"

#include <nlohmann/json.hpp>

#include "services/common/UIColor.h"

namespace plexa {

namespace {

// An absolute link of any scheme; none for a relative reference or a text
// that is no link.
std::optional<platform::URLComponents> appMessageLink(std::string_view text)
{
    auto link = platform::URLComponents::parse(text);
    if (!link || !link->scheme() || link->scheme()->empty()) return std::nullopt;
    return link;
}

} // namespace

std::optional<AppMessage> AppMessage::init(const MatchingAppMessage& matchingAppMessage,
                                           std::optional<AppMessageAPI::AppMessageContext> initialContext,
                                           std::optional<std::string> vxcode)
{
    auto id = matchingAppMessage.id();
    auto name = matchingAppMessage.name();
    const auto content = matchingAppMessage.content();
    if (!id || !name || !content) return std::nullopt;
    const auto colorView = content->color();
    if (!colorView) return std::nullopt;
    const auto color = UIColor::from(*colorView);
    auto text = content->text();
    if (!color || !text) return std::nullopt;
    std::optional<platform::URLComponents> icon;
    if (const auto iconView = content->icon()) {
        if (const auto node = iconView->node()) {
            const auto link = node->link();
            if (!link) return std::nullopt;
            const auto href = link->href();
            if (!href) return std::nullopt;
            icon = appMessageLink(*href);
        }
    }
    // The action is read as the text the platform sent: the answer's URL
    // reading keeps web addresses only, and an action may be a link back
    // into the application, a mail or a phone link.
    std::optional<platform::URLComponents> action;
    const auto& fields = content->resultFields();
    if (const auto found = fields.find("action"); found != fields.end() && found->is_string())
        action = appMessageLink(found->get_ref<const std::string&>());
    return AppMessage{std::move(*id),      std::move(*name),    *color,
                      std::move(*text),    std::move(icon),     std::move(action),
                      content->duration(), std::move(initialContext), std::move(vxcode)};
}

} // namespace plexa
