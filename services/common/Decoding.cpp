/*
 * Reads typed members of a JSON object, giving a DecodingError instead of a default when the
 * member is absent or of another kind. `member` checks that the value is an object and finds the
 * key; `string` and `int64` build on it. `optionalString` repeats that lookup itself so that an
 * absent or null member yields an empty optional rather than an error.
 */
#include "services/common/Decoding.h"

namespace plexa::decoding {

std::optional<std::int64_t> asInt64(const nlohmann::json& value)
{
    // Large positive integers are held as unsigned; one above INT64_MAX, such as 2^63, would wrap
    // to a negative value, so it is refused. Floats and strings fail the first test.
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        return std::nullopt;
    return value.get<std::int64_t>();
}

std::expected<std::reference_wrapper<const nlohmann::json>, DecodingError> member(const nlohmann::json& object,
                                                                                  std::string_view key)
{
    if (!object.is_object())
        return std::unexpected(DecodingError::couldNotConvert(object, "object"));
    const auto found = object.find(key);
    if (found == object.end())
        return std::unexpected(DecodingError::keyNotFound(key));
    // The reference points into `object` and lives only as long as it does.
    return std::cref(*found);
}

std::expected<std::string, DecodingError> string(const nlohmann::json& object, std::string_view key)
{
    const auto value = member(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->get().is_string())
        return std::unexpected(DecodingError::typeMismatch(key, "String"));
    return value->get().get<std::string>();
}

std::expected<std::optional<std::string>, DecodingError> optionalString(const nlohmann::json& object,
                                                                        std::string_view key)
{
    if (!object.is_object())
        return std::unexpected(DecodingError::couldNotConvert(object, "object"));
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return std::unexpected(DecodingError::typeMismatch(key, "String"));
    return found->get<std::string>();
}

std::expected<std::int64_t, DecodingError> int64(const nlohmann::json& object, std::string_view key)
{
    const auto value = member(object, key);
    if (!value)
        return std::unexpected(value.error());
    const auto number = asInt64(value->get());
    // Out-of-range values and non-integer values are both reported as a type mismatch on `key`.
    if (!number)
        return std::unexpected(DecodingError::typeMismatch(key, "Int64"));
    return *number;
}

} // namespace plexa::decoding
