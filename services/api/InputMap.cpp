/*
 * Entries live in a vector searched linearly by key, so a key keeps its first position when set
 * again and JSON output follows insertion order.
 */
#include "services/api/InputMap.h"

#include <algorithm>

namespace plexa {

void InputMap::set(std::string_view key, std::optional<nlohmann::json> value) {
    auto it = std::ranges::find(entries_, key, &Entry::first);
    if (it != entries_.end()) {
        it->second = std::move(value);
    } else {
        entries_.emplace_back(std::string(key), std::move(value));
    }
}

const std::optional<nlohmann::json>* InputMap::find(std::string_view key) const {
    auto it = std::ranges::find(entries_, key, &Entry::first);
    return it == entries_.end() ? nullptr : &it->second;
}

nlohmann::json InputMap::jsonValue() const {
    auto object = nlohmann::json::object();
    for (const auto& [key, value] : entries_) {
        // A held null is written as JSON null; an empty slot is skipped.
        if (value) object[key] = *value;
    }
    return object;
}

InputMap InputMap::fromJSON(const nlohmann::json& object) {
    InputMap map;
    // A non-object input yields an empty map instead of failing.
    if (!object.is_object()) return map;
    for (const auto& [key, value] : object.items()) map.entries_.emplace_back(key, value);
    return map;
}

} // namespace plexa
