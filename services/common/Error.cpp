#include "services/common/Error.h"

#include <nlohmann/json.hpp>

#include "platform/net/AnswerJSON.h"

namespace plexa {

DecodingError DecodingError::couldNotConvert(const nlohmann::json& value, std::string_view typeName)
{
    // A short prefix of the value: it may be a whole answer of many megabytes.
    return DecodingError("could not convert " + platform::jsonPrefix(value) + " to " + std::string(typeName));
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
