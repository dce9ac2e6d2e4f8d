#pragma once
// Reading and editing things on the platform's thing service: one thing or
// a page of things, metadata attribute values, the unique-id, name and image
// attributes, a new picture, and the pairing with a tag code.
//
// Completions come on the main queue, except the failures found before
// anything is sent (an update given both or neither of attribute key and
// value; a picture that cannot be encoded), which complete on the caller's
// thread before the call returns.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/common/Cancellable.h"
#include "services/common/Localized.h"
#include "services/common/Page.h"
#include "services/common/ServerError.h"
#include "services/common/Service.h"
#include "services/common/StoreError.h"
#include "services/thing/Thing.h"
#include "services/thing/ThingError.h"

namespace platform {
class Image;
}

namespace plexa {

namespace ThingAPI {
class ThingQuery;
}

class ThingService {
public:
    using ThingCompletion = std::function<void(std::expected<std::shared_ptr<Thing>, ServerError>)>;
    using ThingsCompletion = std::function<void(std::expected<Pagined<std::shared_ptr<Thing>>, ServerError>)>;
    using Completion = std::function<void(std::expected<void, ServerError>)>;
    using ThingErrorCompletion = std::function<void(std::expected<void, ThingError>)>;
    using StoreCompletion = std::function<void(std::expected<void, StoreError>)>;

    virtual ~ThingService() = default;

    virtual std::shared_ptr<Cancellable> getThing(const std::string& id, const Tenant& tenant,
                                                  ThingCompletion completion) = 0;
    // Sends every language of the attribute's value, then its default.
    virtual std::shared_ptr<Cancellable> putMetadataAttributeValues(const std::string& id,
                                                                    const LocalizedAttribute<std::string>& attribute,
                                                                    const Tenant& tenant, Completion completion) = 0;
    // Exactly one of key and value must be given.
    virtual std::shared_ptr<Cancellable> updateThingUniqueId(const std::string& id, const std::optional<std::string>& key,
                                                             const std::optional<std::string>& value,
                                                             const Tenant& tenant, ThingErrorCompletion completion) = 0;
    virtual std::shared_ptr<Cancellable> updateThingName(const std::string& id, const std::optional<std::string>& key,
                                                         const std::optional<std::string>& value, const Tenant& tenant,
                                                         ThingErrorCompletion completion) = 0;
    // `value` is the image address as text.
    virtual std::shared_ptr<Cancellable> updateThingImage(const std::string& id, const std::optional<std::string>& key,
                                                          const std::optional<std::string>& value, const Tenant& tenant,
                                                          ThingErrorCompletion completion) = 0;
    // Uploads the picture as a JPEG under the thing's id, then points the
    // image attribute at it.
    virtual void updateThingImage(const std::string& id, const platform::Image& image, const Tenant& tenant,
                                  StoreCompletion completion) = 0;
    virtual std::shared_ptr<Cancellable> removeMetadataAttribute(const std::string& id, const std::string& key,
                                                                 const Tenant& tenant, Completion completion) = 0;
    virtual std::shared_ptr<Cancellable> getThings(const std::optional<ThingAPI::ThingQuery>& query, const Tenant& tenant,
                                                   ThingsCompletion completion) = 0;
    // Both on the signed-in user's tenant (automatic).
    virtual std::shared_ptr<Cancellable> pairThing(const Thing& thing, const std::string& vxcode, Completion completion) = 0;
    virtual std::shared_ptr<Cancellable> unpairThing(const Thing& thing, Completion completion) = 0;
};

} // namespace plexa
