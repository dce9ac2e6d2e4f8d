/*
 * Carries out the thing-shape service's two requests over the shared Networking. Listing hands the
 * paging work to fetchThingPage, giving it the query, a way to reach the shape list in the
 * response and a way to turn each item into a Thing. Creating a thing from a shape runs one
 * mutation and unwraps its reply layer by layer. The first missing or unreadable layer is reported
 * as a ServerError, and the completion is called on the main queue.
 */
#include "platform/dispatch/DispatchQueue.h"
#include "services/api/ThingAPI.h"
#include "services/common/Networking.h"
#include "services/thing/ThingPage.h"
#include "services/thing/ThingShapeService.h"

namespace plexa {

std::shared_ptr<Cancellable> ThingShapeServiceImpl::getThingShapes(const std::optional<ThingAPI::ThingShapeQuery>& query,
                                                                   const Tenant& tenant, ShapesCompletion completion)
{
    using Query = ThingAPI::GetThingShapesQuery;
    return fetchThingPage(
        *networking_, tenant, Query(query), [](const Query::Data& data) { return data.thingShapes(); },
        [](const Query::Data::ThingShape::Item& item) { return Thing::init(item.fragments().thingShapeFragment()); },
        std::move(completion));
}

std::shared_ptr<Cancellable> ThingShapeServiceImpl::createThingFromShapeAndPair(const Thing& shape,
                                                                                const std::optional<std::string>& vxcode,
                                                                                const std::string& workspace,
                                                                                const Tenant& tenant,
                                                                                ThingCompletion completion)
{
    using Mutation = ThingAPI::CreateThingFromShapeAndPairMutation;
    return networking_->perform<Mutation, ServerError>(
        Service::Case::thing, tenant, Mutation(shape.id(), workspace, vxcode), platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<Mutation::Data, ServerError> result) {
            // Without a completion the mutation still runs, and its result is dropped.
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto created = result->createThing();
            // A reply with no created thing becomes an empty-response error rather than a success.
            if (!created) return completion(std::unexpected(ServerError(ServerError::ServerErrorStatus::emptyResponse)));
            const auto view = created->thing();
            if (!view) return completion(std::unexpected(unreadableThing(view.error())));
            auto thing = Thing::init(view->fragments().thingViewFragment());
            // A view that reads but cannot become a Thing fails the same way as an unreadable
            // view.
            if (!thing) return completion(std::unexpected(unreadableThing(thing.error())));
            completion(std::move(*thing));
        });
}

} // namespace plexa
