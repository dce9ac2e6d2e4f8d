#pragma once
// Base of the generated result views and fragments: one stored member, the
// answer's map (resultFields), read and written field by field under the
// fields' response keys. Copies share the map until one of them writes.
//
// Reading a non-null field of a map that lacks it, holds null there or holds
// a value of another type is reported as a DecodingError, never a default
// value; answers checked against the selection list never fail that way.
// Reading a nullable field never fails: such a value reads as absent.

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/api/ResultMap.h"
#include "services/api/Scalars.h"
#include "services/api/Selection.h"
#include "services/common/Error.h"

namespace plexa {

template <class T>
using Required = std::expected<T, DecodingError>;

class ResultView {
public:
    // Wraps the map as it is, without copying or checking it.
    explicit ResultView(ResultMap fields) : fields_(std::move(fields)) {}

    const nlohmann::json& resultFields() const { return fields_.fields(); }
    void setResultFields(nlohmann::json fields) { fields_ = ResultMap(std::move(fields)); }

    // "__typename", selected by every view below the root and every fragment.
    Required<std::string> typeName() const { return required<graphql::Text>("__typename"); }
    void setTypeName(const std::string& typeName) { write<graphql::Text>("__typename", typeName); }

    friend bool operator==(const ResultView& a, const ResultView& b) { return a.resultFields() == b.resultFields(); }

protected:
    ResultView() = default;

    const ResultMap& map() const { return fields_; }

    template <class Codec>
    Required<typename Codec::Value> required(std::string_view key) const
    {
        const auto* value = fields_.find(key);
        if (!value) return std::unexpected(DecodingError::keyNotFound(key));
        if (value->is_null()) return std::unexpected(DecodingError("null value for non-null key \"" + std::string(key) + "\""));
        auto read = Codec::read(*value, fields_.storage());
        if (!read) return std::unexpected(DecodingError::typeMismatch(key, Codec::name));
        return std::move(*read);
    }

    template <class Codec>
    std::optional<typename Codec::Value> optional(std::string_view key) const
    {
        const auto* value = fields_.find(key);
        if (!value || value->is_null()) return std::nullopt;
        return Codec::read(*value, fields_.storage());
    }

    template <class Codec>
    void write(std::string_view key, const typename Codec::Value& value)
    {
        fields_.mutableFields()[std::string(key)] = Codec::write(value);
    }

    // An absent value is stored as null: the key stays.
    template <class Codec>
    void writeOptional(std::string_view key, const std::optional<typename Codec::Value>& value)
    {
        fields_.mutableFields()[std::string(key)] = value ? Codec::write(*value) : nlohmann::json();
    }

    // Copies every key of `other` into this map, replacing existing values.
    void merge(const ResultView& other)
    {
        if (!other.resultFields().is_object()) return;
        auto source = other.fields_;
        auto& target = fields_.mutableFields();
        for (const auto& [key, value] : source.fields().items()) target[key] = value;
    }

    // A view of the same map as the type-condition view `As` when
    // "__typename" names one of its server types, else absent.
    template <class As>
    std::optional<As> as() const
    {
        auto name = typeName();
        if (!name) return std::nullopt;
        const auto& names = As::serverTypeNames();
        if (std::ranges::find(names, *name) == names.end()) return std::nullopt;
        return As(fields_);
    }

    // Writing a type-condition view replaces the whole map; absent changes nothing.
    template <class As>
    void setAs(const std::optional<As>& view)
    {
        if (view) fields_ = view->map();
    }

    // The map of a view built field by field: "__typename" first.
    static ResultMap withTypeName(std::string_view typeName)
    {
        ResultMap fields;
        fields.mutableFields()["__typename"] = typeName;
        return fields;
    }

private:
    ResultMap fields_;
};

} // namespace plexa
