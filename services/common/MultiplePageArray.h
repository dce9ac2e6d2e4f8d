#pragma once
// The pages a paged list has received so far, seen as one flat collection,
// with the page to ask for next.

#include <concepts>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "services/common/Page.h"

namespace plexa {

template <class T>
class MultiplePageArray {
public:
    using PagePtr = std::shared_ptr<Pagined<T>>;

    const std::vector<PagePtr>& pages() const { return pages_; }

    // Appends a page; pages are neither sorted nor checked for duplicates.
    void insert(PagePtr page) { pages_.push_back(std::move(page)); }

    // The last inserted page, or nullptr.
    PagePtr last() const { return pages_.empty() ? nullptr : pages_.back(); }

    // Page() with no pages; none once the loaded items reach the last page's
    // total; otherwise the page after the last one (count 50).
    std::optional<Page> nextPage() const
    {
        if (pages_.empty())
            return Page();
        if (endIndex() >= pages_.back()->total())
            return std::nullopt;
        return Page(pages_.back()->page() + 1);
    }

    // All items, page after page.
    std::vector<T> all() const
    {
        std::vector<T> items;
        for (const auto& page : pages_)
            items.insert(items.end(), page->items().begin(), page->items().end());
        return items;
    }

    long startIndex() const { return 0; }
    // The number of loaded items.
    long endIndex() const
    {
        long count = 0;
        for (const auto& page : pages_)
            count += page->count();
        return count;
    }
    long index(long after) const { return after + 1; }

    // The item at a flat position; a position past the loaded items gives
    // the last loaded item. Throws std::out_of_range for a negative position
    // or when no item is loaded.
    const T& operator[](long position) const
    {
        if (position < 0)
            throw std::out_of_range("MultiplePageArray: negative position");
        long offset = 0;
        const T* lastItem = nullptr;
        for (const auto& page : pages_) {
            const auto& items = page->items();
            if (position < offset + page->count())
                return items[static_cast<size_t>(position - offset)];
            offset += page->count();
            if (!items.empty())
                lastItem = &items.back();
        }
        if (!lastItem)
            throw std::out_of_range("MultiplePageArray: no item loaded");
        return *lastItem;
    }

    // Removes the first item equal to `object` from every page that has one.
    void remove(const T& object)
        requires std::equality_comparable<T>
    {
        for (const auto& page : pages_)
            page->remove(object);
    }

private:
    std::vector<PagePtr> pages_;
};

} // namespace plexa
