#pragma once
// Custom scalars of the platform's GraphQL schema: the free "JSON" value
// (a list or an object), 64-bit integers, and lists and maps of scalars.
// Reading (init / ...FromJSONValue) rejects what it cannot convert with a
// DecodingError naming the value and the target type.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/common/Error.h"

namespace plexa {

class JSON {
public:
    using Array = nlohmann::json::array_t;
    using Dictionary = nlohmann::json::object_t;

    explicit JSON(Array array) : array_(std::move(array)) {}
    explicit JSON(Dictionary dictionary) : dictionary_(std::move(dictionary)) {}

    const std::optional<Array>& array() const { return array_; }
    void setArray(std::optional<Array> array) { array_ = std::move(array); }
    const std::optional<Dictionary>& dictionary() const { return dictionary_; }
    void setDictionary(std::optional<Dictionary> dictionary) { dictionary_ = std::move(dictionary); }

    // From an answer value: a list gives `array`, an object `dictionary`;
    // anything else is rejected.
    static std::expected<std::shared_ptr<JSON>, DecodingError> init(const nlohmann::json& jsonValue);
    // From a value built in code: a list whose elements can all be encoded
    // gives `array`, an object `dictionary`; anything else gives nullptr.
    static std::shared_ptr<JSON> make(const nlohmann::json& value);

    // The value to send: every member that cannot be encoded becomes null,
    // at any depth.
    nlohmann::json jsonValue() const;

    // An object member by member: nested objects converted the same way,
    // other members through convert(value), null where that gives nothing.
    static nlohmann::json convert(const Dictionary& dictionary);
    // The JSON value of an encodable value (null, booleans, texts, finite
    // numbers, and lists and objects of them); nothing for a value JSON
    // cannot carry (binary data, a non-finite number, a discarded value).
    static std::optional<nlohmann::json> convert(const nlohmann::json& value);

private:
    std::optional<Array> array_;
    std::optional<Dictionary> dictionary_;
};

// The "Int64" scalar: written as decimal text, read only from a JSON integer.
struct Int64Scalar {
    static nlohmann::json jsonValue(std::int64_t value) { return std::to_string(value); }
    static std::expected<std::int64_t, DecodingError> init(const nlohmann::json& jsonValue);
};

// A list of elements read by `element`; a single object is read as a list
// of one element.
template <class T, class Element>
std::expected<std::vector<T>, DecodingError> listFromJSONValue(const nlohmann::json& jsonValue, Element element)
{
    std::vector<T> list;
    if (jsonValue.is_array()) {
        list.reserve(jsonValue.size());
        for (const auto& item : jsonValue) {
            auto converted = element(item);
            if (!converted)
                return std::unexpected(DecodingError::couldNotConvert(jsonValue, "Array"));
            list.push_back(std::move(*converted));
        }
        return list;
    }
    if (jsonValue.is_object()) {
        auto converted = element(jsonValue);
        if (converted) {
            list.push_back(std::move(*converted));
            return list;
        }
    }
    return std::unexpected(DecodingError::couldNotConvert(jsonValue, "Array"));
}

// A map from text keys to values read by `element`.
template <class V, class Element>
std::expected<std::map<std::string, V>, DecodingError> mapFromJSONValue(const nlohmann::json& jsonValue,
                                                                        Element element)
{
    if (!jsonValue.is_object())
        return std::unexpected(DecodingError::couldNotConvert(jsonValue, "Dictionary"));
    std::map<std::string, V> map;
    for (const auto& [key, item] : jsonValue.items()) {
        auto converted = element(item);
        if (!converted)
            return std::unexpected(DecodingError::couldNotConvert(jsonValue, "Dictionary"));
        map.emplace(key, std::move(*converted));
    }
    return map;
}

} // namespace plexa
