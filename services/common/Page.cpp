/*
 * Converts a sort direction to and from its JSON string form, using the raw texts and the parser
 * declared in Page.h.
 */
#include "services/common/Page.h"

#include <nlohmann/json.hpp>

namespace plexa {

nlohmann::json jsonValue(SortableDirection direction)
{
    return std::string(rawValue(direction));
}

std::expected<SortableDirection, DecodingError> decodeSortableDirection(const nlohmann::json& value)
{
    if (!value.is_string())
        return std::unexpected(DecodingError::couldNotConvert(value, "SortableDirection"));
    // get_ref is reached only for strings, so it reads the stored text in place.
    if (auto direction = sortableDirection(value.get_ref<const std::string&>()))
        return *direction;
    return std::unexpected(DecodingError("data corrupted: cannot initialize SortableDirection from invalid value " +
                                         value.dump()));
}

} // namespace plexa
