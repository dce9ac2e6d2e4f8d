/*
 * Moves values between nlohmann JSON and the JSON scalar, and reads the Int64 scalar. Reading
 * sorts a value into the array or object form. Writing walks nested lists and objects through
 * convert, so a member with no JSON form becomes null rather than failing the whole value.
 */
#include "services/common/JSON.h"

#include <cmath>

#include "services/common/Decoding.h"

namespace plexa {
namespace {

// Each element that convert rejects becomes null in place, so the list keeps its length and every
// element keeps its position.
nlohmann::json convertList(const JSON::Array& array)
{
    auto list = nlohmann::json::array();
    for (const auto& element : array)
        list.push_back(JSON::convert(element).value_or(nullptr));
    return list;
}

} // namespace

std::expected<std::shared_ptr<JSON>, DecodingError> JSON::init(const nlohmann::json& jsonValue)
{
    if (jsonValue.is_array())
        return std::make_shared<JSON>(jsonValue.get<Array>());
    if (jsonValue.is_object())
        return std::make_shared<JSON>(jsonValue.get<Dictionary>());
    return std::unexpected(DecodingError::couldNotConvert(jsonValue, "JSON"));
}

std::shared_ptr<JSON> JSON::make(const nlohmann::json& value)
{
    if (value.is_array()) {
        // Unlike init, a list is refused whole when any element, at any depth, cannot be encoded.
        // Objects are taken without this check.
        for (const auto& element : value)
            if (!convert(element))
                return nullptr;
        return std::make_shared<JSON>(value.get<Array>());
    }
    if (value.is_object())
        return std::make_shared<JSON>(value.get<Dictionary>());
    return nullptr;
}

nlohmann::json JSON::jsonValue() const
{
    // When both forms are set, the array wins. When neither is set, the result is an empty object.
    if (array_)
        return convertList(*array_);
    return convert(dictionary_.value_or(Dictionary{}));
}

nlohmann::json JSON::convert(const Dictionary& dictionary)
{
    auto object = nlohmann::json::object();
    for (const auto& [key, value] : dictionary)
        object[key] = convert(value).value_or(nullptr);
    return object;
}

std::optional<nlohmann::json> JSON::convert(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::boolean:
    case nlohmann::json::value_t::string:
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return value;
    case nlohmann::json::value_t::number_float:
        // NaN and the infinities have no JSON form, so they give nothing here, and the callers
        // above write null in their place.
        if (!std::isfinite(value.get<double>()))
            return std::nullopt;
        return value;
    case nlohmann::json::value_t::object:
        return convert(value.get_ref<const Dictionary&>());
    case nlohmann::json::value_t::array:
        return convertList(value.get_ref<const Array&>());
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        return std::nullopt;
    }
    return std::nullopt;
}

std::expected<std::int64_t, DecodingError> Int64Scalar::init(const nlohmann::json& jsonValue)
{
    // Accepts exactly what decoding::asInt64 accepts. On failure, the error names the value and
    // the "Int64" type.
    if (const auto value = decoding::asInt64(jsonValue))
        return *value;
    return std::unexpected(DecodingError::couldNotConvert(jsonValue, "Int64"));
}

} // namespace plexa
