#include "services/common/Error.h"

#include <nlohmann/json.hpp>

namespace plexa {

DecodingError DecodingError::couldNotConvert(const nlohmann::json& value, std::string_view typeName)
{
    return DecodingError("could not convert " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " to "
                         + std::string(typeName));
}

DecodingError DecodingError::keyNotFound(std::string_view key)
{
    return DecodingError("key not found: \"" + std::string(key) + "\"");
}

DecodingError DecodingError::typeMismatch(std::string_view key, std::string_view expected)
{
    return DecodingError("type mismatch for key \"" + std::string(key) + "\": expected " + std::string(expected));
}

} // namespace plexa
