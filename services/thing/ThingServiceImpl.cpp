#include "services/thing/ThingServiceImpl.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/Image.h"
#include "services/api/ThingAPI.h"
#include "services/common/Networking.h"
#include "services/common/ResultWithoutValue.h"
#include "services/store/StoreService.h"
#include "services/thing/LocalizedAttributes.h"
#include "services/thing/ThingPage.h"

namespace plexa {

namespace {

template <GraphQLOperation Mutation>
std::shared_ptr<Cancellable> performThingMutation(Networking& networking, const Tenant& tenant, const Mutation& mutation,
                                                 ThingService::Completion completion)
{
    return networking.perform<Mutation, ServerError>(
        Service::Case::thing, tenant, mutation, platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<typename Mutation::Data, ServerError> result) {
            completeWithoutValueOrError(completion, result);
        });
}

// The unique-id, name and image updates: exactly one of key and value, or
// badRequest at once, with nothing sent.
template <GraphQLOperation Mutation>
std::shared_ptr<Cancellable> updateThingAttribute(Networking& networking, const std::string& id,
                                             const std::optional<std::string>& key,
                                             const std::optional<std::string>& value, const Tenant& tenant,
                                             ThingService::ThingErrorCompletion completion)
{
    if (key.has_value() == value.has_value()) {
        if (completion) completion(std::unexpected(ThingError::server(ServerError::badRequest(std::nullopt))));
        return std::make_shared<EmptyCancellable>();
    }
    return networking.perform<Mutation, ThingError>(
        Service::Case::thing, tenant, Mutation(id, key, value), platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<typename Mutation::Data, ThingError> result) {
            completeWithoutValueOrError(completion, result);
        });
}

} // namespace

ThingServiceImpl::ThingServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<StoreService> storeService)
    : networking_(std::move(networking)), storeService_(std::move(storeService))
{
}

std::shared_ptr<Cancellable> ThingServiceImpl::getThing(const std::string& id, const Tenant& tenant,
                                                        ThingCompletion completion)
{
    using Query = ThingAPI::GetThingByIdQuery;
    return networking_->fetch<Query, ServerError>(
        Service::Case::thing, tenant, Query(id), platform::DispatchQueue::main(),
        platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [completion = std::move(completion)](std::expected<Query::Data, ServerError> result) {
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto answer = result->thing();
            if (!answer) return completion(std::unexpected(ServerError(ServerError::ServerErrorStatus::emptyResponse)));
            auto thing = Thing::init(answer->fragments().thingViewFragment());
            if (!thing) return completion(std::unexpected(unreadableThing(thing.error())));
            completion(std::move(*thing));
        });
}

std::shared_ptr<Cancellable> ThingServiceImpl::putMetadataAttributeValues(const std::string& id,
                                                                          const LocalizedAttribute<std::string>& attribute,
                                                                          const Tenant& tenant, Completion completion)
{
    const ThingAPI::PutMetadataAttributeValuesMutation mutation(id, attribute.key(),
                                                                toI18NStringInputs(attribute.localizedValue()));
    return performThingMutation(*networking_, tenant, mutation, std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::updateThingUniqueId(const std::string& id,
                                                                   const std::optional<std::string>& key,
                                                                   const std::optional<std::string>& value,
                                                                   const Tenant& tenant, ThingErrorCompletion completion)
{
    return updateThingAttribute<ThingAPI::UpdateThingUniqueIdMutation>(*networking_, id, key, value, tenant, std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::updateThingName(const std::string& id, const std::optional<std::string>& key,
                                                               const std::optional<std::string>& value,
                                                               const Tenant& tenant, ThingErrorCompletion completion)
{
    return updateThingAttribute<ThingAPI::UpdateThingNameMutation>(*networking_, id, key, value, tenant, std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::updateThingImage(const std::string& id,
                                                                const std::optional<std::string>& key,
                                                                const std::optional<std::string>& value,
                                                                const Tenant& tenant, ThingErrorCompletion completion)
{
    return updateThingAttribute<ThingAPI::UpdateThingImageMutation>(*networking_, id, key, value, tenant, std::move(completion));
}

void ThingServiceImpl::updateThingImage(const std::string& id, const platform::Image& image, const Tenant& tenant,
                                        StoreCompletion completion)
{
    auto data = image.jpegData(0.2);
    if (!data) {
        if (completion) completion(std::unexpected(StoreError::server(ServerError::badRequest(std::nullopt))));
        return;
    }
    storeService_->upload(
        Bytes(data->begin(), data->end()), id, Bucket::Case::assetPicture, tenant, true, nullptr,
        [networking = networking_, id, tenant, completion = std::move(completion)](
            std::expected<platform::URL, StoreError> uploaded) {
            if (!uploaded) {
                if (completion) completion(std::unexpected(uploaded.error()));
                return;
            }
            // The stored file stays when the attribute update fails.
            (void)networking->perform<ThingAPI::UpdateThingImageMutation, ThingError>(
                Service::Case::thing, tenant,
                ThingAPI::UpdateThingImageMutation(id, std::nullopt, uploaded->absoluteString()),
                platform::DispatchQueue::main(),
                [completion](std::expected<ThingAPI::UpdateThingImageMutation::Data, ThingError> result) {
                    if (!completion) return;
                    if (!result) {
                        return completion(std::unexpected(
                            StoreError::server(ServerError::unknown(std::make_shared<ThingError>(result.error())))));
                    }
                    completion({});
                });
        });
}

std::shared_ptr<Cancellable> ThingServiceImpl::removeMetadataAttribute(const std::string& id, const std::string& key,
                                                                       const Tenant& tenant, Completion completion)
{
    return performThingMutation(*networking_, tenant, ThingAPI::RemoveMetadataAttributeMutation(id, key),
                               std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::getThings(const std::optional<ThingAPI::ThingQuery>& query,
                                                         const Tenant& tenant, ThingsCompletion completion)
{
    using Query = ThingAPI::GetThingsQuery;
    return fetchThingPage(
        *networking_, tenant, Query(query), [](const Query::Data& data) { return data.things(); },
        [](const Query::Data::Thing::Item& item) { return Thing::init(item.fragments().thingFragment()); },
        std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::pairThing(const Thing& thing, const std::string& vxcode,
                                                         Completion completion)
{
    return performThingMutation(*networking_, Tenant::Case::automatic,
                               ThingAPI::PairThingMutationMutation(thing.id(), vxcode), std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::unpairThing(const Thing& thing, Completion completion)
{
    return performThingMutation(*networking_, Tenant::Case::automatic, ThingAPI::UnpairThingMutationMutation(thing.id()),
                               std::move(completion));
}

} // namespace plexa
