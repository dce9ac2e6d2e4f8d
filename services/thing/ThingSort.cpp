/*
 * Turns thing and thing-shape sort values into the sort inputs of the list queries, and turns
 * thing sorts to and from JSON. A shared helper lists every case in both directions. A key table
 * fixes both the JSON member names and the order in which fromJSON tries them.
 */
#include "services/thing/ThingSort.h"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "services/api/ThingAPI.h"

namespace plexa {

namespace {

// The JSON keys of ThingSort's cases, in decoding order.
constexpr std::array<std::pair<ThingSort::Case, std::string_view>, 3> thingSortKeys{{
    {ThingSort::Case::name, "name"},
    {ThingSort::Case::uniqueId, "uniqueId"},
    {ThingSort::Case::creationDate, "creationDate"},
}};

// Converts by raw value, so SortableDirection and the API's direction enum must keep matching
// underlying values.
ThingAPI::SortDirection apiDirection(SortableDirection direction)
{
    return ThingAPI::SortDirection(rawValue(direction));
}

// Each case ascending then descending, in case order.
template <class Sort, std::size_t N>
std::vector<Sort> bothDirections(const std::array<typename Sort::Case, N>& cases)
{
    // Gives 2 × N sorts. For three cases that is six, and index 3 is the second case descending.
    std::vector<Sort> sorts;
    for (auto kind : cases) {
        sorts.emplace_back(kind, SortableDirection::asc);
        sorts.emplace_back(kind, SortableDirection::desc);
    }
    return sorts;
}

} // namespace

std::vector<ThingSort> ThingSort::allCases()
{
    return bothDirections<ThingSort>(std::array{Case::name, Case::uniqueId, Case::creationDate});
}

ThingAPI::ThingSort ThingSort::querySort() const
{
    ThingAPI::ThingSort input;
    // The input starts empty, so a Case without a branch here would be sent with no sort field at
    // all.
    switch (case_) {
    case Case::name: input.setName(apiDirection(direction_)); break;
    case Case::uniqueId: input.setUniqueId(apiDirection(direction_)); break;
    case Case::creationDate: input.setCreationDate(apiDirection(direction_)); break;
    }
    return input;
}

nlohmann::json ThingSort::toJSON() const
{
    for (const auto& [kind, key] : thingSortKeys) {
        if (kind == case_)
            return {{std::string(key), jsonValue(direction_)}};
    }
    return nlohmann::json::object();
}

std::expected<ThingSort, ThingSort::DecodeError> ThingSort::fromJSON(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::unexpected(DecodingError::couldNotConvert(json, "ThingSort"));
    // Goes by table order, not by the JSON's member order, so {"creationDate":"DESC","name":"ASC"}
    // yields name ascending. A key whose value is not a direction is skipped, so
    // {"name":1,"uniqueId":"DESC"} yields uniqueId descending.
    for (const auto& [kind, key] : thingSortKeys) {
        const auto member = json.find(key);
        if (member == json.end())
            continue;
        if (auto direction = decodeSortableDirection(*member))
            return ThingSort(kind, *direction);
    }
    return std::unexpected(CodingError::sortNotDecodable);
}

std::vector<ThingShapeSort> ThingShapeSort::allCases()
{
    return bothDirections<ThingShapeSort>(std::array{Case::name, Case::externalId, Case::creationDate});
}

ThingAPI::ThingShapeSort ThingShapeSort::sort() const
{
    ThingAPI::ThingShapeSort input;
    switch (case_) {
    case Case::name: input.setName(apiDirection(direction_)); break;
    case Case::externalId: input.setExternalId(apiDirection(direction_)); break;
    case Case::creationDate: input.setCreationDate(apiDirection(direction_)); break;
    }
    return input;
}

} // namespace plexa
