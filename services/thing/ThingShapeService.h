#pragma once
// The thing shapes the platform offers, and things made from them in a
// workspace, optionally paired at once with a tag code. Completions come on
// the main queue.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/common/Cancellable.h"
#include "services/common/Page.h"
#include "services/common/ServerError.h"
#include "services/common/Service.h"
#include "services/thing/Thing.h"

namespace plexa {

namespace ThingAPI {
class ThingShapeQuery;
}

class ThingShapeService {
public:
    using ShapesCompletion = std::function<void(std::expected<Pagined<std::shared_ptr<Thing>>, ServerError>)>;
    using ThingCompletion = std::function<void(std::expected<std::shared_ptr<Thing>, ServerError>)>;

    virtual ~ThingShapeService() = default;

    // Shapes without a name attribute are left out; the page figures stay
    // the server's.
    virtual std::shared_ptr<Cancellable> getThingShapes(const std::optional<ThingAPI::ThingShapeQuery>& query,
                                                        const Tenant& tenant, ShapesCompletion completion) = 0;
    virtual std::shared_ptr<Cancellable> createThingFromShapeAndPair(const Thing& shape,
                                                                     const std::optional<std::string>& vxcode,
                                                                     const std::string& workspace, const Tenant& tenant,
                                                                     ThingCompletion completion) = 0;
};

class Networking;

class ThingShapeServiceImpl final : public ThingShapeService {
public:
    explicit ThingShapeServiceImpl(std::shared_ptr<Networking> networking) : networking_(std::move(networking)) {}

    std::shared_ptr<Cancellable> getThingShapes(const std::optional<ThingAPI::ThingShapeQuery>& query,
                                                const Tenant& tenant, ShapesCompletion completion) override;
    std::shared_ptr<Cancellable> createThingFromShapeAndPair(const Thing& shape, const std::optional<std::string>& vxcode,
                                                             const std::string& workspace, const Tenant& tenant,
                                                             ThingCompletion completion) override;

    const std::shared_ptr<Networking>& networking() const { return networking_; }

private:
    std::shared_ptr<Networking> networking_;
};

} // namespace plexa
