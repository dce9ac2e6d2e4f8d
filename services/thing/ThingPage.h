#pragma once
// A page of things from a list answer (things or thing shapes): the page
// figures as the server sent them and the items converted in answer order;
// an item that converts to a null thing is left out.

#include <expected>
#include <memory>
#include <vector>

#include "services/api/ResultView.h"
#include "services/common/Page.h"
#include "services/common/ServerError.h"
#include "services/thing/Thing.h"

namespace plexa {

template <class List, class Convert>
std::expected<Pagined<std::shared_ptr<Thing>>, DecodingError> thingPage(const Required<List>& list, Convert convert)
{
    if (!list) return std::unexpected(list.error());
    const auto items = list->items();
    if (!items) return std::unexpected(items.error());
    const auto figures = list->page();
    if (!figures) return std::unexpected(figures.error());
    const auto start = figures->start();
    const auto totalPages = figures->totalPages();
    const auto total = figures->total();
    const auto hasNext = figures->hasNext();
    if (!start) return std::unexpected(start.error());
    if (!totalPages) return std::unexpected(totalPages.error());
    if (!total) return std::unexpected(total.error());
    if (!hasNext) return std::unexpected(hasNext.error());
    std::vector<std::shared_ptr<Thing>> things;
    things.reserve(items->size());
    for (const auto& item : *items) {
        auto thing = convert(item);
        if (!thing) return std::unexpected(thing.error());
        if (*thing) things.push_back(std::move(*thing));
    }
    return Pagined<std::shared_ptr<Thing>>(std::move(things), static_cast<long>(*start), static_cast<long>(*totalPages),
                                           *total, *hasNext);
}

// An answer that does not read as the fragments say.
inline ServerError unreadableThing(const DecodingError& error)
{
    return ServerError::deserialization(std::make_shared<DecodingError>(error));
}

} // namespace plexa
