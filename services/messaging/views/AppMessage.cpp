#include "services/messaging/views/AppMessage.h"

#include "services/common/UIColor.h"

namespace plexa {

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
    std::optional<platform::URL> icon;
    if (const auto iconView = content->icon()) {
        if (const auto node = iconView->node()) {
            const auto link = node->link();
            if (!link) return std::nullopt;
            const auto href = link->href();
            if (!href) return std::nullopt;
            icon = platform::URL::parse(*href);
        }
    }
    return AppMessage{std::move(*id),           std::move(*name),      *color,
                      std::move(*text),         std::move(icon),       content->action(),
                      content->duration(),      std::move(initialContext), std::move(vxcode)};
}

} // namespace plexa
