/*
 * Implements the thing service on the GraphQL networking layer and the store service. Reads fetch
 * from the server, ignoring cached data, complete on the main queue and decode answers through the
 * Thing::init overloads. Writes go through performThingMutation or updateThingAttribute, whose
 * results pass confirmedWrite: a mutation succeeds only when its answer holds the written record,
 * and for most mutations that record's id or key. The picture update chains an upload to the store
 * with the image-attribute mutation that points at the uploaded address. Pairing and unpairing run
 * on the automatic tenant, not on one the caller gives.
 */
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

// A write is done only when its answer holds the written record. A missing or
// null payload or record is emptyResponse, a record of another type
// deserialization.
ServerError unconfirmedWrite(const ResultView& holder, const std::string& key, const DecodingError& error)
{
    // The raw result fields tell the two failures apart, and when they are not an object, find is
    // skipped and the key counts as missing. For example, {"item": null} gives emptyResponse,
    // while an "item" object whose read failed gives deserialization wrapping that error.
    const auto& fields = holder.resultFields();
    const auto found = fields.is_object() ? fields.find(key) : fields.end();
    if (found == fields.end() || found->is_null()) return ServerError(ServerError::ServerErrorStatus::emptyResponse);
    return ServerError::deserialization(std::make_shared<DecodingError>(error));
}

// One level: no payload at all is emptyResponse, and a record that does not read is classified by
// the payload's own fields under recordKey; nullopt means the write is confirmed.
template <class Payload, class Record>
std::optional<ServerError> unconfirmedWrite(const std::optional<Payload>& payload, Required<Record> (Payload::*record)() const,
                                            const char* recordKey)
{
    if (!payload) return ServerError(ServerError::ServerErrorStatus::emptyResponse);
    const auto written = ((*payload).*record)();
    if (!written) return unconfirmedWrite(*payload, recordKey, written.error());
    return std::nullopt;
}

template <class Payload, class Record, class Field>
std::optional<ServerError> unconfirmedWrite(const std::optional<Payload>& payload, Required<Record> (Payload::*record)() const,
                                            const char* recordKey, Required<Field> (Record::*field)() const, const char* fieldKey)
{
    // The record must pass the one-level check first, so the re-read below is known to succeed and
    // dereferencing it is valid; a field that does not read is then classified by the record's
    // fields under fieldKey.
    if (auto missing = unconfirmedWrite(payload, record, recordKey)) return missing;
    const auto written = ((*payload).*record)();
    const auto value = ((*written).*field)();
    if (!value) return unconfirmedWrite(*written, fieldKey, value.error());
    return std::nullopt;
}

// The record each write answers with.
std::optional<ServerError> unconfirmedWrite(const ThingAPI::PutMetadataAttributeValuesMutation::Data& data)
{
    using Payload = ThingAPI::PutMetadataAttributeValuesMutation::Data::PutMetadataAttributeValue;
    // Removal, unpairing and the metadata, image and name writes confirm the record and its id or
    // key, as here; pairing and the unique-id update check only that their record reads.
    return unconfirmedWrite(data.putMetadataAttributeValues(), &Payload::item, "item", &Payload::Item::id, "id");
}
std::optional<ServerError> unconfirmedWrite(const ThingAPI::RemoveMetadataAttributeMutation::Data& data)
{
    using Payload = ThingAPI::RemoveMetadataAttributeMutation::Data::RemoveMetadataAttribute;
    return unconfirmedWrite(data.removeMetadataAttribute(), &Payload::item, "item", &Payload::Item::id, "id");
}
std::optional<ServerError> unconfirmedWrite(const ThingAPI::PairThingMutationMutation::Data& data)
{
    using Payload = ThingAPI::PairThingMutationMutation::Data::PairThing;
    return unconfirmedWrite(data.pairThing(), &Payload::thing, "thing");
}
std::optional<ServerError> unconfirmedWrite(const ThingAPI::UnpairThingMutationMutation::Data& data)
{
    using Payload = ThingAPI::UnpairThingMutationMutation::Data::UnpairThing;
    return unconfirmedWrite(data.unpairThing(), &Payload::thing, "thing", &Payload::Thing::id, "id");
}
std::optional<ServerError> unconfirmedWrite(const ThingAPI::UpdateThingImageMutation::Data& data)
{
    using Payload = ThingAPI::UpdateThingImageMutation::Data::UpdateThingImage;
    return unconfirmedWrite(data.updateThingImage(), &Payload::image, "image", &Payload::Image::key, "key");
}
std::optional<ServerError> unconfirmedWrite(const ThingAPI::UpdateThingNameMutation::Data& data)
{
    using Payload = ThingAPI::UpdateThingNameMutation::Data::UpdateThingName;
    return unconfirmedWrite(data.updateThingName(), &Payload::nameAttribute, "nameAttribute", &Payload::NameAttribute::key, "key");
}
std::optional<ServerError> unconfirmedWrite(const ThingAPI::UpdateThingUniqueIdMutation::Data& data)
{
    using Payload = ThingAPI::UpdateThingUniqueIdMutation::Data::UpdateThingUniqueId;
    return unconfirmedWrite(data.updateThingUniqueId(), &Payload::uniqueId, "uniqueId");
}

// The mutation's answer, or the error of an answer that does not confirm it.
template <class Data, class E>
std::expected<Data, E> confirmedWrite(std::expected<Data, E> result)
{
    // A failed request passes through unchanged; only a successful answer that fails confirmation
    // becomes an error, converted by E::init so one check serves both ServerError and ThingError
    // results.
    if (result) {
        if (auto missing = unconfirmedWrite(*result)) return std::unexpected(E::init(*missing));
    }
    return result;
}

template <GraphQLOperation Mutation>
std::shared_ptr<Cancellable> performThingMutation(Networking& networking, const Tenant& tenant, const Mutation& mutation,
                                                 ThingService::Completion completion)
{
    return networking.perform<Mutation, ServerError>(
        Service::Case::thing, tenant, mutation, platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<typename Mutation::Data, ServerError> result) {
            // The answer's data goes no further: Completion receives only success or the
            // ServerError.
            completeWithoutValueOrError(completion, confirmedWrite(std::move(result)));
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
    // Both given or both missing make the flags equal, e.g. key "k" with value "v" is true ==
    // true; the completion then runs at once with badRequest, and an EmptyCancellable is returned
    // so callers always get something to hold.
    if (key.has_value() == value.has_value()) {
        if (completion) completion(std::unexpected(ThingError::server(ServerError::badRequest(std::nullopt))));
        return std::make_shared<EmptyCancellable>();
    }
    // The mutation takes key and value as given; exactly one of them is empty here.
    return networking.perform<Mutation, ThingError>(
        Service::Case::thing, tenant, Mutation(id, key, value), platform::DispatchQueue::main(),
        [completion = std::move(completion)](std::expected<typename Mutation::Data, ThingError> result) {
            completeWithoutValueOrError(completion, confirmedWrite(std::move(result)));
        });
}

} // namespace

// Every method dereferences networking_, and the picture upload also storeService_, so neither may
// be null.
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
            // Without a completion the answer is not even decoded.
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto answer = result->thing();
            // Any failure to read the thing field is reported as emptyResponse, not as a decoding
            // error; only a view that reads but fails Thing::init is deserialization.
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
    // The key and all localized values travel in one mutation; success needs the answer's item and
    // its id.
    const ThingAPI::PutMetadataAttributeValuesMutation mutation(id, attribute.key(),
                                                                toI18NStringInputs(attribute.localizedValue()));
    return performThingMutation(*networking_, tenant, mutation, std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::updateThingUniqueId(const std::string& id,
                                                                   const std::optional<std::string>& key,
                                                                   const std::optional<std::string>& value,
                                                                   const Tenant& tenant, ThingErrorCompletion completion)
{
    // The three attribute updates differ only in mutation type and so in the record confirmed:
    // uniqueId alone, or nameAttribute or image with its key.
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
    // An image that cannot be encoded fails with badRequest wrapped in StoreError, and nothing is
    // uploaded.
    auto data = image.jpegData(0.2);
    if (!data) {
        if (completion) completion(std::unexpected(StoreError::server(ServerError::badRequest(std::nullopt))));
        return;
    }
    // The callback captures networking by shared pointer and copies id and tenant, since the
    // upload completes after this method has returned and the references may be gone.
    storeService_->upload(
        Bytes(data->begin(), data->end()), id, Bucket::Case::assetPicture, tenant, true, nullptr,
        [networking = networking_, id, tenant, completion = std::move(completion)](
            std::expected<platform::URL, StoreError> uploaded) {
            // An upload failure passes its StoreError through and no mutation is sent.
            if (!uploaded) {
                if (completion) completion(std::unexpected(uploaded.error()));
                return;
            }
            // The stored file stays when the attribute update fails.
            (void)networking->perform<ThingAPI::UpdateThingImageMutation, ThingError>(
                Service::Case::thing, tenant,
                ThingAPI::UpdateThingImageMutation(id, std::nullopt, uploaded->absoluteString()),
                platform::DispatchQueue::main(),
                [completion](std::expected<ThingAPI::UpdateThingImageMutation::Data, ThingError> answer) {
                    if (!completion) return;
                    // Any ThingError, a failed confirmation included, is wrapped as an unknown
                    // ServerError inside StoreError, because this completion takes only
                    // StoreError; the mutation was sent with no key and the uploaded absolute
                    // address as value.
                    const auto result = confirmedWrite(std::move(answer));
                    if (!result) {
                        return completion(std::unexpected(
                            StoreError::server(ServerError::unknown(std::make_shared<ThingError>(result.error())))));
                    }
                    completion({});
                });
        });
}

// Success needs the answer's item and its id, as for putting values.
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
    // The query may be empty and is passed as is; items decode with the list fragment, so listed
    // things carry a unique id when it reads but no attributes, unlike getThing's.
    return fetchThingPage(
        *networking_, tenant, Query(query), [](const Query::Data& data) { return data.things(); },
        [](const Query::Data::Thing::Item& item) { return Thing::init(item.fragments().thingFragment()); },
        std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::pairThing(const Thing& thing, const std::string& vxcode,
                                                         Completion completion)
{
    // The thing contributes only its id; the tenant is automatic whatever tenant the caller uses
    // elsewhere, and success needs only that the answer's thing reads.
    return performThingMutation(*networking_, Tenant::Case::automatic,
                               ThingAPI::PairThingMutationMutation(thing.id(), vxcode), std::move(completion));
}

std::shared_ptr<Cancellable> ThingServiceImpl::unpairThing(const Thing& thing, Completion completion)
{
    // Unlike pairing, success needs the answer's thing and its id.
    return performThingMutation(*networking_, Tenant::Case::automatic, ThingAPI::UnpairThingMutationMutation(thing.id()),
                               std::move(completion));
}

} // namespace plexa
