#pragma once
// The entries of a GraphQL input object or of an operation's variables, in
// declaration order. An entry holds a JSON value (possibly null) or no value;
// entries without value stay in the map and are left out of the JSON form, so
// the server applies its default for them.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace plexa {

class InputMap {
public:
    using Entry = std::pair<std::string, std::optional<nlohmann::json>>;

    InputMap() = default;
    InputMap(std::initializer_list<Entry> entries) : entries_(entries) {}

    // Replaces the entry under `key`, or appends one.
    void set(std::string_view key, std::optional<nlohmann::json> value);

    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // The entry's value slot, or nullptr when the key is missing.
    const std::optional<nlohmann::json>* find(std::string_view key) const;
    const std::vector<Entry>& entries() const { return entries_; }

    // JSON object of the entries that hold a value or null.
    nlohmann::json jsonValue() const;
    // Every member of a JSON object as an entry holding its value.
    static InputMap fromJSON(const nlohmann::json& object);

    friend bool operator==(const InputMap&, const InputMap&) = default;

private:
    std::vector<Entry> entries_;
};

} // namespace plexa
