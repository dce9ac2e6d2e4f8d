/*
 * Translates thing-service attribute fragments into localized values and back. The shared helper
 * localizedValue builds the per-language text that both localizedAttribute and localizedDictionary
 * wrap. toI18NStringInputs flattens a localized text into mutation inputs.
 */
#include "services/thing/LocalizedAttributes.h"

#include "services/api/ThingAPI.h"

namespace plexa {

namespace {

LocalizedValue<std::string> localizedValue(const ThingAPI::AttributeFragment& fragment)
{
    // The fragment's plain value becomes the default; a missing one gives the empty text.
    LocalizedValue<std::string> value(fragment.value().value_or(std::string()));
    // Views read through the selection list always hold their values.
    for (const auto& element : fragment.values().value_or(std::vector<ThingAPI::AttributeFragment::Value>())) {
        const auto language = element.language();
        const auto text = element.value();
        // Elements lacking either a language or a text are skipped rather than stored as empty
        // entries.
        if (language && text)
            value.setValueForLanguage(*language, *text);
    }
    return value;
}

} // namespace

LocalizedAttribute<std::string> localizedAttribute(const ThingAPI::AttributeFragment& fragment)
{
    return LocalizedAttribute<std::string>(fragment.key().value_or(std::string()), localizedValue(fragment));
}

LocalizedDictionary<std::string, std::string> localizedDictionary(
    const std::vector<ThingAPI::AttributeFragment>& fragments)
{
    LocalizedDictionary<std::string, std::string> dictionary;
    for (const auto& fragment : fragments)
        dictionary.setLocalizedValue(fragment.key().value_or(std::string()), localizedValue(fragment));
    return dictionary;
}

std::vector<ThingAPI::I18NStringInput> toI18NStringInputs(const LocalizedValue<std::string>& value)
{
    std::vector<ThingAPI::I18NStringInput> inputs;
    for (const auto& [language, text] : value)
        inputs.emplace_back(language, text);
    // Appended after every language entry, so the default is sent even when no language is set.
    inputs.emplace_back(absent, value.defaultValue());
    return inputs;
}

} // namespace plexa
