/*
 * Turns the form service's language/value records into one LocalizedValue and resolves such a
 * value to the text shown, by taking the records in list order.
 */
#include "services/form/LocalizedLabels.h"

#include "services/api/FormAPI.h"

namespace plexa {

LocalizedValue<std::string> localizedValue(const std::vector<FormAPI::I18NStringFragment>& strings)
{
    LocalizedValue<std::string> localized{std::string()};
    for (const auto& string : strings) {
        auto value = string.value();
        if (!value)
            continue;
        if (const auto language = string.language())
            localized.setValueForLanguage(*language, *value);
        // This runs for every record that has a value, so the default ends up as the last such
        // record's text.
        localized.setDefaultValue(std::move(*value));
    }
    return localized;
}

std::string preferredText(const LocalizedValue<std::string>& value)
{
    return value.value();
}

} // namespace plexa
