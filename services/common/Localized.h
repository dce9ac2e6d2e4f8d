#pragma once
// Values kept per language with a default: LocalizedValue, LocalizedAttribute
// (a key with its LocalizedValue) and LocalizedDictionary (keys to
// LocalizedValues). Reading `value` gives the entry of the device's current
// language, else the default; writing `value` never adds a language.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "services/common/Decoding.h"
#include "services/common/Error.h"

namespace plexa {

// The language code of the user's first preferred language ("fr" for fr-CA,
// "zh" for zh-Hans-CN), read afresh on every call; empty when it names none.
std::string currentLanguageCode();

namespace detail {

template <class T>
std::expected<T, DecodingError> decodeValue(const nlohmann::json& value, std::string_view key)
{
    try {
        return value.get<T>();
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(DecodingError::typeMismatch(key, "value"));
    }
}

} // namespace detail

template <class T>
class LocalizedValue {
public:
    using Values = std::map<std::string, T>;

    explicit LocalizedValue(T defaultValue, Values values = {})
        : defaultValue_(std::move(defaultValue)), values_(std::move(values))
    {
    }

    // None when the default is absent.
    static std::optional<LocalizedValue> make(std::optional<T> defaultValue)
    {
        if (!defaultValue)
            return std::nullopt;
        return LocalizedValue(std::move(*defaultValue));
    }

    const T& defaultValue() const { return defaultValue_; }
    void setDefaultValue(T value) { defaultValue_ = std::move(value); }

    // The current language's entry, else the default.
    const T& value() const
    {
        const auto found = values_.find(currentLanguageCode());
        return found != values_.end() ? found->second : defaultValue_;
    }
    // Replaces the current language's entry when there is one, else the default.
    void setValue(T value)
    {
        const auto language = currentLanguageCode();
        const auto found = language.empty() ? values_.end() : values_.find(language);
        if (found != values_.end())
            found->second = std::move(value);
        else
            defaultValue_ = std::move(value);
    }

    // The entry stored under exactly `language`.
    std::optional<T> valueForLanguage(const std::string& language) const
    {
        const auto found = values_.find(language);
        return found != values_.end() ? std::optional<T>(found->second) : std::nullopt;
    }
    // Stores or replaces the entry; none removes it.
    void setValueForLanguage(const std::string& language, std::optional<T> value)
    {
        if (value)
            values_.insert_or_assign(language, std::move(*value));
        else
            values_.erase(language);
    }

    // The per-language entries (the default is not one of them).
    typename Values::const_iterator begin() const { return values_.begin(); }
    typename Values::const_iterator end() const { return values_.end(); }
    size_t count() const { return values_.size(); }

    friend bool operator==(const LocalizedValue&, const LocalizedValue&) = default;

    // {"defaultValue": ..., "values": {language: ...}}
    nlohmann::json toJSON() const { return {{"defaultValue", defaultValue_}, {"values", values_}}; }
    static std::expected<LocalizedValue, DecodingError> fromJSON(const nlohmann::json& json)
    {
        const auto defaultMember = decoding::member(json, "defaultValue");
        if (!defaultMember)
            return std::unexpected(defaultMember.error());
        const auto valuesMember = decoding::member(json, "values");
        if (!valuesMember)
            return std::unexpected(valuesMember.error());
        if (!valuesMember->get().is_object())
            return std::unexpected(DecodingError::typeMismatch("values", "object"));
        auto defaultValue = detail::decodeValue<T>(defaultMember->get(), "defaultValue");
        if (!defaultValue)
            return std::unexpected(defaultValue.error());
        auto values = detail::decodeValue<Values>(valuesMember->get(), "values");
        if (!values)
            return std::unexpected(values.error());
        return LocalizedValue(std::move(*defaultValue), std::move(*values));
    }

private:
    T defaultValue_;
    Values values_;
};

template <class T>
class LocalizedAttribute {
public:
    LocalizedAttribute(std::string key, LocalizedValue<T> localizedValue)
        : key_(std::move(key)), localizedValue_(std::move(localizedValue))
    {
    }
    LocalizedAttribute(std::string key, T defaultValue, typename LocalizedValue<T>::Values values = {})
        : LocalizedAttribute(std::move(key), LocalizedValue<T>(std::move(defaultValue), std::move(values)))
    {
    }

    // None when the default is absent.
    static std::optional<LocalizedAttribute> make(std::string key, std::optional<T> defaultValue)
    {
        if (!defaultValue)
            return std::nullopt;
        return LocalizedAttribute(std::move(key), std::move(*defaultValue));
    }

    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const LocalizedValue<T>& localizedValue() const { return localizedValue_; }

    const T& value() const { return localizedValue_.value(); }
    void setValue(T value) { localizedValue_.setValue(std::move(value)); }

    friend bool operator==(const LocalizedAttribute&, const LocalizedAttribute&) = default;

    // {"key": ..., "localizedValue": {...}}
    nlohmann::json toJSON() const { return {{"key", key_}, {"localizedValue", localizedValue_.toJSON()}}; }
    static std::expected<LocalizedAttribute, DecodingError> fromJSON(const nlohmann::json& json)
    {
        auto key = decoding::string(json, "key");
        if (!key)
            return std::unexpected(key.error());
        const auto member = decoding::member(json, "localizedValue");
        if (!member)
            return std::unexpected(member.error());
        auto localizedValue = LocalizedValue<T>::fromJSON(member->get());
        if (!localizedValue)
            return std::unexpected(localizedValue.error());
        return LocalizedAttribute(std::move(*key), std::move(*localizedValue));
    }

private:
    std::string key_;
    LocalizedValue<T> localizedValue_;
};

template <class Key, class Value>
class LocalizedDictionary {
public:
    using Entries = std::map<Key, LocalizedValue<Value>>;

    LocalizedDictionary() = default;
    explicit LocalizedDictionary(Entries entries) : entries_(std::move(entries)) {}

    // The entry's value in the current language; none without an entry.
    std::optional<Value> value(const Key& key) const
    {
        const auto found = entries_.find(key);
        return found != entries_.end() ? std::optional<Value>(found->second.value()) : std::nullopt;
    }
    // Changes an existing entry's value; none removes the entry. A key
    // without an entry is left without one.
    void setValue(const Key& key, std::optional<Value> value)
    {
        const auto found = entries_.find(key);
        if (found == entries_.end())
            return;
        if (value)
            found->second.setValue(std::move(*value));
        else
            entries_.erase(found);
    }

    // The entry of a key, if any.
    std::optional<LocalizedValue<Value>> localizedValue(const Key& key) const
    {
        const auto found = entries_.find(key);
        return found != entries_.end() ? std::optional(found->second) : std::nullopt;
    }
    // Stores or replaces the entry.
    void setLocalizedValue(const Key& key, LocalizedValue<Value> value)
    {
        entries_.insert_or_assign(key, std::move(value));
    }

    typename Entries::const_iterator begin() const { return entries_.begin(); }
    typename Entries::const_iterator end() const { return entries_.end(); }
    size_t count() const { return entries_.size(); }

    friend bool operator==(const LocalizedDictionary&, const LocalizedDictionary&) = default;

    // {"entries": {key: {...}}}, for text keys.
    nlohmann::json toJSON() const
        requires std::same_as<Key, std::string>
    {
        auto entries = nlohmann::json::object();
        for (const auto& [key, value] : entries_)
            entries[key] = value.toJSON();
        return {{"entries", entries}};
    }
    static std::expected<LocalizedDictionary, DecodingError> fromJSON(const nlohmann::json& json)
        requires std::same_as<Key, std::string>
    {
        const auto member = decoding::member(json, "entries");
        if (!member)
            return std::unexpected(member.error());
        if (!member->get().is_object())
            return std::unexpected(DecodingError::typeMismatch("entries", "object"));
        Entries entries;
        for (const auto& [key, item] : member->get().items()) {
            auto value = LocalizedValue<Value>::fromJSON(item);
            if (!value)
                return std::unexpected(value.error());
            entries.emplace(key, std::move(*value));
        }
        return LocalizedDictionary(std::move(entries));
    }

private:
    Entries entries_;
};

} // namespace plexa
