#pragma once
// Base of the generated GraphQL input objects: one stored member, the
// entries under the schema's field keys (inputFields). The constructor gives
// every non-null field a value; every other field is absent, explicit null or
// a value, and only absent fields are left out of the JSON form.

#include <optional>
#include <string_view>

#include "services/api/InputMap.h"
#include "services/api/Nullable.h"
#include "services/api/ResultView.h"

namespace plexa {

class InputObject {
public:
    // Wraps entries as they are (the client reads nested inputs back this way).
    explicit InputObject(InputMap fields) : fields_(std::move(fields)) {}

    const InputMap& inputFields() const { return fields_; }

    friend bool operator==(const InputObject&, const InputObject&) = default;

protected:
    InputObject() = default;

    template <class Codec>
    Required<typename Codec::Value> required(std::string_view key) const
    {
        const auto* entry = fields_.find(key);
        if (!entry || !*entry) return std::unexpected(DecodingError::keyNotFound(key));
        auto value = graphql::readInput<Codec>(**entry);
        if (!value) return std::unexpected(DecodingError::typeMismatch(key, Codec::name));
        return std::move(*value);
    }

    // Absent when the entry is missing, holds no value or a value of another
    // type; null when it holds null.
    template <class Codec>
    Nullable<typename Codec::Value> nullable(std::string_view key) const
    {
        const auto* entry = fields_.find(key);
        if (!entry || !*entry) return absent;
        if ((*entry)->is_null()) return null;
        auto value = graphql::readInput<Codec>(**entry);
        if (!value) return absent;
        return std::move(*value);
    }

    template <class Codec>
    void write(std::string_view key, const typename Codec::Value& value)
    {
        fields_.set(key, graphql::writeInput<Codec>(value));
    }

    template <class Codec>
    void writeNullable(std::string_view key, const Nullable<typename Codec::Value>& value)
    {
        fields_.set(key, graphql::nullableInput<Codec>(value));
    }

private:
    InputMap fields_;
};

} // namespace plexa
