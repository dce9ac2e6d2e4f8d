/*
 * Declares the concrete thing service. Each ThingService operation is overridden here and works
 * through two dependencies taken at construction and shared with the caller: a Networking and a
 * StoreService. Every operation but the image overload takes a completion and returns a
 * Cancellable handle for its request. That overload returns nothing, so its store work cannot be
 * cancelled through this interface. The accessors hand back the same shared pointers by reference.
 */
#pragma once
// The thing service over the networking layer, with the store service for
// picture uploads.

#include "services/thing/ThingService.h"

namespace plexa {

class Networking;
class StoreService;

class ThingServiceImpl final : public ThingService {
public:
    // Takes both dependencies by value, so a caller may either move its own pointers in or keep
    // sharing them.
    ThingServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<StoreService> storeService);

    std::shared_ptr<Cancellable> getThing(const std::string& id, const Tenant& tenant, ThingCompletion completion) override;
    std::shared_ptr<Cancellable> putMetadataAttributeValues(const std::string& id,
                                                            const LocalizedAttribute<std::string>& attribute,
                                                            const Tenant& tenant, Completion completion) override;
    std::shared_ptr<Cancellable> updateThingUniqueId(const std::string& id, const std::optional<std::string>& key,
                                                     const std::optional<std::string>& value, const Tenant& tenant,
                                                     ThingErrorCompletion completion) override;
    std::shared_ptr<Cancellable> updateThingName(const std::string& id, const std::optional<std::string>& key,
                                                 const std::optional<std::string>& value, const Tenant& tenant,
                                                 ThingErrorCompletion completion) override;
    // Two overloads share this name. This one takes a key and an optional value, like the name and
    // unique-id updates. The one below takes a platform image and reports through StoreCompletion
    // instead of ThingErrorCompletion.
    std::shared_ptr<Cancellable> updateThingImage(const std::string& id, const std::optional<std::string>& key,
                                                  const std::optional<std::string>& value, const Tenant& tenant,
                                                  ThingErrorCompletion completion) override;
    void updateThingImage(const std::string& id, const platform::Image& image, const Tenant& tenant,
                          StoreCompletion completion) override;
    std::shared_ptr<Cancellable> removeMetadataAttribute(const std::string& id, const std::string& key,
                                                         const Tenant& tenant, Completion completion) override;
    std::shared_ptr<Cancellable> getThings(const std::optional<ThingAPI::ThingQuery>& query, const Tenant& tenant,
                                           ThingsCompletion completion) override;
    std::shared_ptr<Cancellable> pairThing(const Thing& thing, const std::string& vxcode, Completion completion) override;
    std::shared_ptr<Cancellable> unpairThing(const Thing& thing, Completion completion) override;

    // Return references to the stored pointers, which stay valid only while this object lives.
    const std::shared_ptr<Networking>& networking() const { return networking_; }
    const std::shared_ptr<StoreService>& storeService() const { return storeService_; }

private:
    std::shared_ptr<Networking> networking_;
    std::shared_ptr<StoreService> storeService_;
};

} // namespace plexa
