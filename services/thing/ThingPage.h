#pragma once
// Pages of things from list answers (things or thing shapes): the page
// figures as the server sent them and the items converted in answer order;
// an item that converts to a null thing is left out.

#include <expected>
#include <memory>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "services/api/ResultView.h"
#include "services/common/Networking.h"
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

// Sends a list query to the thing service (from the server, ignoring cached
// data) and completes on the main queue with its page: `list` picks the
// list from the answer, `convert` makes a thing of one item.
template <GraphQLOperation Query, class List, class Convert>
std::shared_ptr<Cancellable> fetchThingPage(
    Networking& networking, const Tenant& tenant, const Query& query, List list, Convert convert,
    std::function<void(std::expected<Pagined<std::shared_ptr<Thing>>, ServerError>)> completion)
{
    return networking.fetch<Query, ServerError>(
        Service::Case::thing, tenant, query, platform::DispatchQueue::main(),
        platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [list, convert, completion = std::move(completion)](std::expected<typename Query::Data, ServerError> result) {
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            auto page = thingPage(list(*result), convert);
            if (!page) return completion(std::unexpected(unreadableThing(page.error())));
            completion(std::move(*page));
        });
}

} // namespace plexa
