#pragma once
// Localized values from the thing service's attributes, and back: an
// attribute fragment read as a LocalizedAttribute, a list of them as a
// LocalizedDictionary, and a localized text as the language/value inputs of
// the put-values mutation.

#include <string>
#include <vector>

#include "services/common/Localized.h"

namespace plexa::ThingAPI {
struct AttributeFragment;
class I18NStringInput;
} // namespace plexa::ThingAPI

namespace plexa {

// Key = the fragment's key; default = its value, else the empty text; one
// language per element of its values that has a language (a later element
// replaces an earlier one of the same language).
LocalizedAttribute<std::string> localizedAttribute(const ThingAPI::AttributeFragment& fragment);

// One entry per fragment under its key, a later fragment replacing an
// earlier one with the same key.
LocalizedDictionary<std::string, std::string> localizedDictionary(
    const std::vector<ThingAPI::AttributeFragment>& fragments);

// One input per language in the map's order, with its language, then one
// without language holding the default.
std::vector<ThingAPI::I18NStringInput> toI18NStringInputs(const LocalizedValue<std::string>& value);

} // namespace plexa
