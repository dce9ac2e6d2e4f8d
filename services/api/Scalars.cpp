/*
 * Parses Int64 request text back into a number.
 */
#include "services/api/Scalars.h"

#include <charconv>

namespace plexa::graphql {

std::optional<std::int64_t> Int64::readInput(const Json& value)
{
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must parse: "12a", " 12", "+12" or an out-of-range number gives no value.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

} // namespace plexa::graphql
