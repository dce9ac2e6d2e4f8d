#pragma once
// What the filters and sorts of the paged lists offer: a text search, sub-
// filters joined by conjunction or disjunction, conversion to the GraphQL
// filter and sort inputs of a list query, and a JSON form.

#include <concepts>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace plexa {

// A value with a JSON form: `toJSON()` and a static `fromJSON(json)` that
// answers a std::expected of the value.
template <class T>
concept JSONCodable = requires(const T& value, const nlohmann::json& json) {
    { value.toJSON() } -> std::convertible_to<nlohmann::json>;
    { T::fromJSON(json).has_value() } -> std::convertible_to<bool>;
    { *T::fromJSON(json) } -> std::convertible_to<T>;
};

// A filter that can search for a text: the text it searches for, whether it
// is a text search, and the filter that searches for a given text.
template <class F>
concept Searchable = requires(const F& filter, const std::string& text) {
    { filter.searchText() } -> std::convertible_to<std::optional<std::string>>;
    { filter.isSearchFilter() } -> std::convertible_to<bool>;
    { F::filter(text) } -> std::same_as<F>;
};

// A searchable filter made of sub-filters joined by conjunction (`and_`) or
// disjunction (`or_`); constructed from a list (or none), it joins them by
// conjunction.
template <class F>
concept Filter = Searchable<F> && std::constructible_from<F, std::optional<std::vector<F>>> && requires(const F& filter) {
    { filter.and_() } -> std::convertible_to<std::optional<std::vector<F>>>;
    { filter.or_() } -> std::convertible_to<std::optional<std::vector<F>>>;
};

// A filter that converts to and from the GraphQL filter input `QueryFilter`.
template <class F>
concept QueryFilterConvertible = JSONCodable<F> && std::constructible_from<F, const typename F::QueryFilter&> &&
                                 requires(const F& filter) {
                                     { filter.queryFilter() } -> std::same_as<typename F::QueryFilter>;
                                 };

// The orders a list offers: every value, as `allCases()`.
template <class S>
concept Sortable = requires {
    { S::allCases() } -> std::convertible_to<std::vector<S>>;
};

// A sort that converts to the GraphQL sort input `QuerySort`.
template <class S>
concept QuerySortConvertible = JSONCodable<S> && requires(const S& sort) {
    { sort.querySort() } -> std::same_as<typename S::QuerySort>;
};

} // namespace plexa
