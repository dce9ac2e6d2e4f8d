#pragma once
// The orders of thing lists (ThingSort) and thing-shape lists
// (ThingShapeSort): one sort key with a direction, converted to the sort input
// of the list query. Thing sorts also have a JSON form.

#include <expected>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/common/Error.h"
#include "services/common/Page.h"

namespace plexa::ThingAPI {
class ThingSort;
class ThingShapeSort;
} // namespace plexa::ThingAPI

namespace plexa {

class ThingSort {
public:
    using QuerySort = ThingAPI::ThingSort;

    enum class Case { name, uniqueId, creationDate };
    // The error of a JSON object that names no sort.
    enum class CodingError { sortNotDecodable };
    // A value that is not a JSON object fails with the decoder's error.
    using DecodeError = std::variant<DecodingError, CodingError>;

    ThingSort(Case kind, SortableDirection direction) : case_(kind), direction_(direction) {}
    static ThingSort name(SortableDirection direction) { return ThingSort(Case::name, direction); }
    static ThingSort uniqueId(SortableDirection direction) { return ThingSort(Case::uniqueId, direction); }
    static ThingSort creationDate(SortableDirection direction) { return ThingSort(Case::creationDate, direction); }

    Case kind() const { return case_; }
    SortableDirection direction() const { return direction_; }

    // name, uniqueId, creationDate, each ascending then descending.
    static std::vector<ThingSort> allCases();

    // The input whose only field is the case's, holding the direction.
    ThingAPI::ThingSort querySort() const;

    // {"name" | "uniqueId" | "creationDate": "ASC" | "DESC"}
    nlohmann::json toJSON() const;
    // Tries "name", "uniqueId", "creationDate" in this order; the first
    // member holding exactly "ASC" or "DESC" wins.
    static std::expected<ThingSort, DecodeError> fromJSON(const nlohmann::json& json);

    friend bool operator==(const ThingSort&, const ThingSort&) = default;

private:
    Case case_;
    SortableDirection direction_;
};

class ThingShapeSort {
public:
    enum class Case { name, externalId, creationDate };

    ThingShapeSort(Case kind, SortableDirection direction) : case_(kind), direction_(direction) {}
    static ThingShapeSort name(SortableDirection direction) { return ThingShapeSort(Case::name, direction); }
    static ThingShapeSort externalId(SortableDirection direction) { return ThingShapeSort(Case::externalId, direction); }
    static ThingShapeSort creationDate(SortableDirection direction)
    {
        return ThingShapeSort(Case::creationDate, direction);
    }

    Case kind() const { return case_; }
    SortableDirection direction() const { return direction_; }

    // name, externalId, creationDate, each ascending then descending.
    static std::vector<ThingShapeSort> allCases();

    // The input whose only field is the case's, holding the direction.
    ThingAPI::ThingShapeSort sort() const;

    friend bool operator==(const ThingShapeSort&, const ThingShapeSort&) = default;

private:
    Case case_;
    SortableDirection direction_;
};

} // namespace plexa
