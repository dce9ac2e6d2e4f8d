#pragma once
// Localized texts of the form service's templates: a template's title, a
// component's label and a choice's label are lists of language/value records,
// each read as one LocalizedValue.

#include <string>
#include <vector>

#include "services/common/Localized.h"

namespace plexa::FormAPI {
struct I18NStringFragment;
} // namespace plexa::FormAPI

namespace plexa {

// Records are taken in order: one with a language is stored under it (a later
// record of the same language replaces it), and every record's value becomes
// the default, so the default is the last record's value. An empty list gives
// the empty text and no language. A record without a value is skipped.
LocalizedValue<std::string> localizedValue(const std::vector<FormAPI::I18NStringFragment>& strings);

// The same from the title or label views, whose maps each hold one record.
template <class Label>
    requires requires(const Label& label) { label.fragments().i18NStringFragment(); }
LocalizedValue<std::string> localizedValue(const std::vector<Label>& labels)
{
    std::vector<decltype(labels.front().fragments().i18NStringFragment())> strings;
    strings.reserve(labels.size());
    for (const auto& label : labels)
        strings.push_back(label.fragments().i18NStringFragment());
    return localizedValue(strings);
}

// The value of the device's first preferred language, else the default.
std::string preferredText(const LocalizedValue<std::string>& value);

// A title or label list resolved to the text the user sees.
template <class Label>
std::string resolvedText(const std::vector<Label>& labels)
{
    return preferredText(localizedValue(labels));
}

} // namespace plexa
