#pragma once
// Page requests and paged results, and the sort direction of list queries.

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "services/common/Error.h"

namespace plexa {

// The request of one page: the start value sent to the server and the
// number of items asked for, always 50.
class Page {
public:
    Page() = default;
    explicit Page(long start) : start_(start) {}

    long start() const { return start_; }
    void setStart(long start) { start_ = start; }
    long count() const { return count_; }

    friend bool operator==(const Page&, const Page&) = default;

private:
    long start_ = 0;
    long count_ = 50;
};

// The items of one page with the server's paging figures; shared by reference.
template <class T>
class Pagined {
public:
    Pagined(std::vector<T> items, long start, std::optional<long> totalPages, std::int64_t total, bool hasNext)
        : start_(start), totalPages_(totalPages), total_(total), hasNext_(hasNext), items_(std::move(items))
    {
    }

    long start() const { return start_; }
    std::optional<long> totalPages() const { return totalPages_; }
    std::int64_t total() const { return total_; }
    void setTotal(std::int64_t total) { total_ = total; }
    bool hasNext() const { return hasNext_; }
    const std::vector<T>& items() const { return items_; }
    void setItems(std::vector<T> items) { items_ = std::move(items); }

    // The number of items of this page.
    long count() const { return static_cast<long>(items_.size()); }

    // 0 without items; otherwise start / count rounded up.
    long page() const
    {
        if (items_.empty())
            return 0;
        return static_cast<long>(std::ceil(static_cast<double>(start_) / static_cast<double>(count())));
    }

    // Removes the first item equal to `object` and lowers `total` by one.
    void remove(const T& object)
        requires std::equality_comparable<T>
    {
        const auto found = std::find(items_.begin(), items_.end(), object);
        if (found == items_.end())
            return;
        items_.erase(found);
        --total_;
    }

private:
    long start_;
    std::optional<long> totalPages_;
    std::int64_t total_;
    bool hasNext_;
    std::vector<T> items_;
};

enum class SortableDirection { asc, desc };

// "ASC" or "DESC".
constexpr std::string_view rawValue(SortableDirection direction)
{
    return direction == SortableDirection::asc ? "ASC" : "DESC";
}

// Exactly "ASC" or "DESC"; any other text (another case included) gives none.
constexpr std::optional<SortableDirection> sortableDirection(std::string_view rawValue)
{
    if (rawValue == "ASC")
        return SortableDirection::asc;
    if (rawValue == "DESC")
        return SortableDirection::desc;
    return std::nullopt;
}

// The JSON form of a direction: its raw text as a JSON string.
nlohmann::json jsonValue(SortableDirection direction);
// Exactly the JSON string "ASC" or "DESC"; anything else is a DecodingError.
std::expected<SortableDirection, DecodingError> decodeSortableDirection(const nlohmann::json& value);

} // namespace plexa
