/*
 * Converts thing filters between four forms: the Criteria struct, the API query input, the shape
 * filter input and JSON. Every conversion except the shape one is generated from the
 * PLEXA_THING_FILTER_CRITERIA list, whose entries give kind, type, member, JSON key and API getter
 * and setter. The kind (plain, metadata, nested or unsent) picks each macro's behaviour. Nested
 * AND/OR lists recurse through the same functions, and JSON decoding counts that recursion to
 * bound it.
 */
#include "services/thing/ThingFilter.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "services/api/ThingAPI.h"
#include "services/common/Decoding.h"

namespace plexa {

namespace {

using nlohmann::json;

// --- the thing filter input, criterion by criterion ------------------------

// The value or an explicit null, the type deduced from the criterion.
template <class T>
Nullable<T> valueOrNull(const std::optional<T>& value)
{
    // Lets callers pass an optional member without naming T: an empty optional becomes an explicit
    // null rather than an absent field.
    return Nullable<T>::valueOrNull(value);
}

// Keeps the filters' order and converts each one recursively through its own queryFilter.
std::vector<ThingAPI::ThingFilter> queryFilters(const std::vector<ThingFilter>& filters)
{
    std::vector<ThingAPI::ThingFilter> inputs;
    inputs.reserve(filters.size());
    for (const auto& filter : filters)
        inputs.push_back(filter.queryFilter());
    return inputs;
}

// The inverse of queryFilters: each input is rebuilt through the ThingFilter constructor that
// reads a query filter.
std::vector<ThingFilter> filtersFrom(const std::vector<ThingAPI::ThingFilter>& inputs)
{
    std::vector<ThingFilter> filters;
    filters.reserve(inputs.size());
    for (const auto& input : inputs)
        filters.emplace_back(input);
    return filters;
}

// A metadata input as `queryFilter` writes it: text "key" and "value".
std::optional<ThingFilter::MetadataFilter> metadataFrom(const Nullable<ThingAPI::MetadataFilter>& input)
{
    // An absent metadata input leaves the criterion unset.
    if (!input.hasValue())
        return std::nullopt;
    const auto& fields = input.value()->inputFields();
    const auto* key = fields.find("key");
    const auto* value = fields.find("value");
    // A key or value that is missing, empty or not text gives no filter, so a partial input never
    // becomes a filter with empty texts.
    if (!key || !*key || !(*key)->is_string() || !value || !*value || !(*value)->is_string())
        return std::nullopt;
    // Key and value are known to be text here; the language is taken as the input holds it.
    return ThingFilter::MetadataFilter(*input.value());
}

// --- JSON ------------------------------------------------------------------

json encode(const std::string& value, const ThingFilter::DateForm&) { return value; }
// One overload per criterion type lets PLEXA_TO_JSON call encode the same way for every member.
// Only dates and nested lists use the DateForm.
json encode(const std::vector<std::string>& value, const ThingFilter::DateForm&) { return value; }
json encode(bool value, const ThingFilter::DateForm&) { return value; }
json encode(TimePoint value, const ThingFilter::DateForm& dates) { return dates.encode(value); }
json encode(const ThingFilter::MetadataFilter& value, const ThingFilter::DateForm&) { return value.toJSON(); }
json encode(const std::vector<ThingFilter>& filters, const ThingFilter::DateForm& dates)
{
    auto array = json::array();
    for (const auto& filter : filters)
        array.push_back(filter.toJSON(dates));
    return array;
}

// The outer error reports a wrongly typed member, and the inner empty optional means the member
// was missing or null.
template <class T>
using Decoded = std::expected<std::optional<T>, DecodingError>;

// The member under `key`: none when it is missing or null.
template <class T, class SubFilter>
Decoded<T> decodeMember(const json& object, const char* key, const ThingFilter::DateForm& dates, SubFilter subFilter)
{
    // Missing and null both leave the criterion unset, matching toJSON, which omits unset members,
    // so encoding and decoding round-trip.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    const json& value = *found;
    // if constexpr selects the branch from the criterion type at compile time; the final else
    // branch handles the nested filter lists.
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            return std::unexpected(DecodingError::typeMismatch(key, "String"));
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            return std::unexpected(DecodingError::typeMismatch(key, "Bool"));
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        // Every element must be text: for example, ["a", 1] fails as a whole with "[String]".
        if (!value.is_array() || !std::ranges::all_of(value, [](const json& item) { return item.is_string(); }))
            return std::unexpected(DecodingError::typeMismatch(key, "[String]"));
        return value.get<std::vector<std::string>>();
    } else if constexpr (std::is_same_v<T, TimePoint>) {
        // Decoding follows the caller's DateForm, and its error is passed up unchanged.
        auto date = dates.decode(value);
        if (!date)
            return std::unexpected(date.error());
        return *date;
    } else if constexpr (std::is_same_v<T, ThingFilter::MetadataFilter>) {
        auto metadata = ThingFilter::MetadataFilter::fromJSON(value);
        if (!metadata)
            return std::unexpected(metadata.error());
        return *metadata;
    } else {
        if (!value.is_array())
            return std::unexpected(DecodingError::typeMismatch(key, "[ThingFilter]"));
        std::vector<ThingFilter> filters;
        // Items are decoded through subFilter, which enforces the nesting limit; the first failing
        // item stops the whole list.
        for (const auto& item : value) {
            auto filter = subFilter(item);
            if (!filter)
                return std::unexpected(filter.error());
            filters.push_back(std::move(*filter));
        }
        return filters;
    }
}

} // namespace

// --- MetadataFilter --------------------------------------------------------

ThingFilter::MetadataFilter::MetadataFilter(const ThingAPI::MetadataFilter& queryFilter)
    : key_(queryFilter.key().value_or(std::string())),
      language_(queryFilter.language().value()),
      value_(queryFilter.value().value_or(std::string()))
{
}

ThingAPI::MetadataFilter ThingFilter::MetadataFilter::queryFilter() const
{
    // An absent language is sent as an explicit null, while key and value are always sent.
    return ThingAPI::MetadataFilter(key_, valueOrNull(language_), value_);
}

json ThingFilter::MetadataFilter::toJSON() const
{
    // The key and value are always written, and the language only when present.
    json object{{"key", key_}};
    if (language_)
        object["language"] = *language_;
    object["value"] = value_;
    return object;
}

// Key and value are required; the language may be missing.
std::expected<ThingFilter::MetadataFilter, DecodingError> ThingFilter::MetadataFilter::fromJSON(const json& json)
{
    if (!json.is_object())
        return std::unexpected(DecodingError::couldNotConvert(json, "MetadataFilter"));
    auto key = decoding::string(json, "key");
    if (!key)
        return std::unexpected(key.error());
    auto language = decoding::optionalString(json, "language");
    if (!language)
        return std::unexpected(language.error());
    auto value = decoding::string(json, "value");
    if (!value)
        return std::unexpected(value.error());
    return MetadataFilter(std::move(*key), std::move(*language), std::move(*value));
}

// --- ThingFilter -----------------------------------------------------------

ThingFilter::DateForm ThingFilter::DateForm::platform()
{
    // The platform's date encoding, used for both directions so that a date written by toJSON
    // reads back through fromJSON.
    return {[](TimePoint date) { return Date::jsonValue(date); },
            [](const json& value) { return Date::init(value); }};
}

ThingFilter::ThingFilter(std::optional<std::vector<ThingFilter>> and_)
{
    // Only the AND list is set; every other criterion starts empty.
    criteria_.and_ = std::move(and_);
}

ThingFilter ThingFilter::filter(const std::string& text)
{
    // Only name_like is set, so the filter matches on the name text alone.
    Criteria criteria;
    criteria.name_like = text;
    return ThingFilter(std::move(criteria));
}

// Each criterion's part of the conversions, by kind.
#define PLEXA_TO_QUERY_plain(member, get, set) input.set(valueOrNull(criteria_.member));
#define PLEXA_TO_QUERY_metadata(member, get, set) \
    if (criteria_.member)                         \
        input.set(criteria_.member->queryFilter());
#define PLEXA_TO_QUERY_nested(member, get, set) \
    if (criteria_.member)                       \
        input.set(queryFilters(*criteria_.member));
#define PLEXA_TO_QUERY_unsent(member, get, set)
// Dispatches by pasting the entry's kind onto the macro name.
#define PLEXA_TO_QUERY(kind, type, member, key, get, set) PLEXA_TO_QUERY_##kind(member, get, set)

ThingAPI::ThingFilter ThingFilter::queryFilter() const
{
    ThingAPI::ThingFilter input;
    PLEXA_THING_FILTER_CRITERIA(PLEXA_TO_QUERY)
    return input;
}

// Nested lists and metadata are set only when the input carries them, so an absent list stays
// unset rather than empty.
#define PLEXA_FROM_QUERY_plain(member, get) criteria_.member = queryFilter.get().value();
#define PLEXA_FROM_QUERY_metadata(member, get) criteria_.member = metadataFrom(queryFilter.get());
#define PLEXA_FROM_QUERY_nested(member, get)    \
    if (auto list = queryFilter.get().value()) \
        criteria_.member = filtersFrom(*list);
#define PLEXA_FROM_QUERY_unsent(member, get)
#define PLEXA_FROM_QUERY(kind, type, member, key, get, set) PLEXA_FROM_QUERY_##kind(member, get)

ThingFilter::ThingFilter(const ThingAPI::ThingFilter& queryFilter)
{
    PLEXA_THING_FILTER_CRITERIA(PLEXA_FROM_QUERY)
}

ThingAPI::ThingShapeFilter ThingFilter::toApiThingShapeFilter() const
{
    // The shape filter holds only OR, AND, external id, workspace, name, metadata and labels; any
    // other criterion is dropped. Nested lists recurse through this method, not through
    // queryFilter.
    ThingAPI::ThingShapeFilter input;
    const auto convert = [](const std::vector<ThingFilter>& filters) {
        std::vector<ThingAPI::ThingShapeFilter> inputs;
        for (const auto& filter : filters)
            inputs.push_back(filter.toApiThingShapeFilter());
        return inputs;
    };
    if (criteria_.or_)
        input.setOr(convert(*criteria_.or_));
    if (criteria_.and_)
        input.setAnd(convert(*criteria_.and_));
    input.setExternalIdLike(valueOrNull(criteria_.externalId_like));
    input.setWorkspace(valueOrNull(criteria_.workspace));
    input.setNameLike(valueOrNull(criteria_.name_like));
    // An absent metadata criterion is sent as an explicit null, like the plain criteria.
    input.setMetadata(criteria_.metadata ? Nullable<ThingAPI::MetadataFilter>(criteria_.metadata->queryFilter())
                                         : Nullable<ThingAPI::MetadataFilter>(null));
    input.setLabelsIn(valueOrNull(criteria_.labels_in));
    return input;
}

// Unlike the query input, every kind is written when set, unsent criteria included.
#define PLEXA_TO_JSON(kind, type, member, key, get, set) \
    if (criteria_.member)                                \
        object[key] = encode(*criteria_.member, dates);

json ThingFilter::toJSON(const DateForm& dates) const
{
    auto object = json::object();
    PLEXA_THING_FILTER_CRITERIA(PLEXA_TO_JSON)
    return object;
}

std::expected<ThingFilter, DecodingError> ThingFilter::fromJSON(const json& json, const DateForm& dates)
{
    // The outermost object starts at depth 0.
    return fromJSON(json, dates, 0);
}

// Decodes each criterion in list order into a local Criteria, returning at the first error, so no
// partly decoded filter escapes.
#define PLEXA_FROM_JSON(kind, type, member, key, get, set)                          \
    {                                                                              \
        auto decoded = decodeMember<type>(json, key, dates, subFilter);             \
        if (!decoded)                                                              \
            return std::unexpected(decoded.error());                               \
        criteria.member = std::move(*decoded);                                     \
    }

// `depth` counts the sub-filter lists crossed to reach this object.
std::expected<ThingFilter, DecodingError> ThingFilter::fromJSON(const nlohmann::json& json, const DateForm& dates,
                                                                int depth)
{
    // A non-object, such as an array or a string, is rejected before any member is read.
    if (!json.is_object())
        return std::unexpected(DecodingError::couldNotConvert(json, "ThingFilter"));
    const auto subFilter = [&](const nlohmann::json& item) -> std::expected<ThingFilter, DecodingError> {
        // The limit is checked only when an item is decoded, so an empty list is always accepted.
        // For example, if maximumNesting were 2, objects at depths 1 and 2 decode, but any item
        // inside a depth-2 list fails.
        if (depth >= maximumNesting)
            return std::unexpected(DecodingError("ThingFilter: \"AND\"/\"OR\" nested deeper than " +
                                                 std::to_string(maximumNesting) + " levels"));
        return fromJSON(item, dates, depth + 1);
    };
    Criteria criteria;
    PLEXA_THING_FILTER_CRITERIA(PLEXA_FROM_JSON)
    return ThingFilter(std::move(criteria));
}

} // namespace plexa
