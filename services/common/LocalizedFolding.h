#pragma once
// Localized values read from answer entries: attributes with a key and a
// list of values, each value with an optional language. A value with a
// language goes into the language map (a later one of the same language
// replaces the earlier); a value without one is the default (the last one
// wins; the empty text when there is none). A later attribute with the same
// key replaces the earlier one.

#include <expected>
#include <string>

#include "services/common/Error.h"
#include "services/common/Localized.h"

namespace plexa {

// `values` is a list of views with `language()` (optional text) and
// `value()` (required text).
template <class Values>
std::expected<LocalizedValue<std::string>, DecodingError> foldLocalizedValue(const Values& values)
{
    LocalizedValue<std::string> folded{std::string()};
    for (const auto& entry : values) {
        auto value = entry.value();
        if (!value) return std::unexpected(value.error());
        if (auto language = entry.language())
            folded.setValueForLanguage(*language, std::move(*value));
        else
            folded.setDefaultValue(std::move(*value));
    }
    return folded;
}

// `attributes` is a list of views with `key()` and `values()` (required).
template <class Attributes>
std::expected<LocalizedDictionary<std::string, std::string>, DecodingError> foldLocalizedAttributes(const Attributes& attributes)
{
    LocalizedDictionary<std::string, std::string> folded;
    for (const auto& attribute : attributes) {
        auto key = attribute.key();
        if (!key) return std::unexpected(key.error());
        auto values = attribute.values();
        if (!values) return std::unexpected(values.error());
        auto value = foldLocalizedValue(*values);
        if (!value) return std::unexpected(value.error());
        folded.setLocalizedValue(*key, std::move(*value));
    }
    return folded;
}

} // namespace plexa
