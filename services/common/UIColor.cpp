/*
 * Converts a message color with 0–255 channels into a platform color with 0–1 channels, or gives
 * nothing when any channel is missing.
 */
#include "services/common/UIColor.h"

namespace plexa {

std::optional<platform::Color> UIColor::from(const MessageColor& messageColor)
{
    const auto r = messageColor.r();
    const auto g = messageColor.g();
    const auto b = messageColor.b();
    const auto a = messageColor.a();
    if (!r || !g || !b || !a) return std::nullopt;
    // Example: a red of 255 gives 1.0, and a green of 128 gives about 0.502.
    return platform::Color{static_cast<double>(*r) / 255.0, static_cast<double>(*g) / 255.0,
                           static_cast<double>(*b) / 255.0, static_cast<double>(*a) / 255.0};
}

} // namespace plexa
