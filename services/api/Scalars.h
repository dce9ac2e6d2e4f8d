#pragma once
// How each GraphQL type of a generated field, variable or input field is
// stored: every codec reads and writes the answer's JSON form (read, write)
// and the request's JSON form (readInput, writeInput). They differ only for
// "Int64", which answers carry as integers and requests as decimal text.
//
// Codecs of object types read a nested map as a view that shares the
// answer's storage; `owner` is the storage that holds `value`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/URL.h"
#include "services/api/InputMap.h"
#include "services/api/Nullable.h"
#include "services/api/ResultMap.h"
#include "services/common/Date.h"
#include "services/common/JSON.h"

namespace plexa::graphql {

using Json = nlohmann::json;
using Storage = std::shared_ptr<Json>;

// The request form of a value: the codec's own readInput and writeInput
// where it has them, else the same as the answer form.
template <class C>
std::optional<typename C::Value> readInput(const Json& value)
{
    if constexpr (requires { C::readInput(value); })
        return C::readInput(value);
    else
        return C::read(value, nullptr);
}

template <class C>
Json writeInput(const typename C::Value& value)
{
    if constexpr (requires { C::writeInput(value); })
        return C::writeInput(value);
    else
        return C::write(value);
}

// "String" and the text scalars (RQRN, Vxcode, Token, Language...).
struct Text {
    using Value = std::string;
    static constexpr std::string_view name = "String";
    static std::optional<Value> read(const Json& value, const Storage&)
    {
        if (!value.is_string()) return std::nullopt;
        return value.get<std::string>();
    }
    static Json write(const Value& value) { return value; }
};

struct Boolean {
    using Value = bool;
    static constexpr std::string_view name = "Boolean";
    static std::optional<Value> read(const Json& value, const Storage&)
    {
        if (!value.is_boolean()) return std::nullopt;
        return value.get<bool>();
    }
    static Json write(Value value) { return value; }
};

// "Int": an integer of the platform word, a JSON number both ways.
struct Int {
    using Value = std::int64_t;
    static constexpr std::string_view name = "Int";
    static std::optional<Value> read(const Json& value, const Storage&)
    {
        auto number = Int64Scalar::init(value);
        if (!number) return std::nullopt;
        return *number;
    }
    static Json write(Value value) { return value; }
};

struct Float {
    using Value = double;
    static constexpr std::string_view name = "Float";
    static std::optional<Value> read(const Json& value, const Storage&)
    {
        if (!value.is_number()) return std::nullopt;
        return value.get<double>();
    }
    static Json write(Value value) { return value; }
};

// "Int64": read from a JSON integer like "Int", sent as decimal text.
struct Int64 : Int {
    static constexpr std::string_view name = "Int64";
    static std::optional<Value> readInput(const Json& value);
    static Json writeInput(Value value) { return Int64Scalar::jsonValue(value); }
};

// "DateTime": text in either of the platform's two date formats.
struct DateTime {
    using Value = TimePoint;
    static constexpr std::string_view name = "DateTime";
    static std::optional<Value> read(const Json& value, const Storage&)
    {
        auto date = Date::init(value);
        if (!date) return std::nullopt;
        return *date;
    }
    static Json write(Value value) { return Date::jsonValue(value); }
};

// "JSON": an array or an object, nothing else.
struct JSONValue {
    using Value = std::shared_ptr<JSON>;
    static constexpr std::string_view name = "JSON";
    static std::optional<Value> read(const Json& value, const Storage&)
    {
        auto json = JSON::init(value);
        if (!json) return std::nullopt;
        return *json;
    }
    static Json write(const Value& value) { return value ? value->jsonValue() : Json(); }
};

// "URL": an absolute http or https address. Any text passes the answer
// check, and a text that is no such address reads as absent: one bad link
// in an optional field leaves the rest of the answer readable.
struct URLValue {
    using Value = platform::URL;
    static constexpr std::string_view name = "URL";
    static bool accepts(const Json& value) { return value.is_string(); }
    static std::optional<Value> read(const Json& value, const Storage&)
    {
        if (!value.is_string()) return std::nullopt;
        return platform::URL::parse(value.get_ref<const std::string&>());
    }
    static Json write(const Value& value) { return value.absoluteString(); }
};

// A generated enumeration: its raw text; any text reads.
template <class E>
struct Enum {
    using Value = E;
    static constexpr std::string_view name = "enumeration";
    static std::optional<Value> read(const Json& value, const Storage&)
    {
        if (!value.is_string()) return std::nullopt;
        return E(value.get_ref<const std::string&>());
    }
    static Json write(const Value& value) { return value.rawValue(); }
};

// A generated input object: the JSON object of its inputFields.
template <class I>
struct Input {
    using Value = I;
    static constexpr std::string_view name = "input object";
    static std::optional<Value> readInput(const Json& value)
    {
        if (!value.is_object()) return std::nullopt;
        return I(InputMap::fromJSON(value));
    }
    static Json writeInput(const Value& value) { return value.inputFields().jsonValue(); }
};

// A generated result view over a nested map of the answer.
template <class V>
struct Object {
    using Value = V;
    static constexpr std::string_view name = "object";
    static std::optional<Value> read(const Json& value, const Storage& owner)
    {
        if (!value.is_object()) return std::nullopt;
        if (!owner) return V(ResultMap(value));
        return V(ResultMap(Storage(owner, const_cast<Json*>(&value))));
    }
    static Json write(const Value& value) { return value.resultFields(); }
};

// A nullable list element: null reads as an empty optional.
template <class C>
struct Optional {
    using Value = std::optional<typename C::Value>;
    static constexpr std::string_view name = C::name;
    static std::optional<Value> read(const Json& value, const Storage& owner)
    {
        if (value.is_null()) return Value();
        auto element = C::read(value, owner);
        if (!element) return std::nullopt;
        return Value(std::move(*element));
    }
    static Json write(const Value& value) { return value ? C::write(*value) : Json(); }
    static std::optional<Value> readInput(const Json& value)
    {
        if (value.is_null()) return Value();
        auto element = graphql::readInput<C>(value);
        if (!element) return std::nullopt;
        return Value(std::move(*element));
    }
    static Json writeInput(const Value& value) { return value ? graphql::writeInput<C>(*value) : Json(); }
};

template <class C>
struct List {
    using Value = std::vector<typename C::Value>;
    static constexpr std::string_view name = "list";
    static std::optional<Value> read(const Json& value, const Storage& owner)
    {
        if (!value.is_array()) return std::nullopt;
        Value list;
        list.reserve(value.size());
        for (const auto& item : value) {
            auto element = C::read(item, owner);
            if (!element) return std::nullopt;
            list.push_back(std::move(*element));
        }
        return list;
    }
    static Json write(const Value& value)
    {
        auto array = Json::array();
        for (const auto& element : value) array.push_back(C::write(element));
        return array;
    }
    static std::optional<Value> readInput(const Json& value)
    {
        if (!value.is_array()) return std::nullopt;
        Value list;
        for (const auto& item : value) {
            auto element = graphql::readInput<C>(item);
            if (!element) return std::nullopt;
            list.push_back(std::move(*element));
        }
        return list;
    }
    static Json writeInput(const Value& value)
    {
        auto array = Json::array();
        for (const auto& element : value) array.push_back(graphql::writeInput<C>(element));
        return array;
    }
};

// The request form of an optional variable: no value when absent.
template <class C>
std::optional<Json> optionalInput(const std::optional<typename C::Value>& value)
{
    if (!value) return std::nullopt;
    return graphql::writeInput<C>(*value);
}

// The request form of a nullable input field: no value, null, or the value.
template <class C>
std::optional<Json> nullableInput(const Nullable<typename C::Value>& value)
{
    if (value.isNull()) return Json();
    return optionalInput<C>(value.value());
}

} // namespace plexa::graphql
