/*
 * Fetches the application's record from the server and copies its minimum and latest versions onto
 * the shared Application object before handing that object to the caller.
 */
#include "services/messaging/services/ApplicationServiceImpl.h"

#include "platform/dispatch/DispatchQueue.h"
#include "services/api/ApplicationAPI.h"
#include "services/common/Networking.h"
#include "services/messaging/services/Application.h"

namespace plexa {

ApplicationServiceImpl::ApplicationServiceImpl(std::shared_ptr<Networking> networking,
                                               std::shared_ptr<Application> application)
    : networking_(std::move(networking)), application_(application ? std::move(application) : Application::current())
{
}

std::shared_ptr<Cancellable> ApplicationServiceImpl::fetchApplication(Completion completion)
{
    using ApplicationAPI::GetApplicationByIdQuery;
    return networking_->fetch<GetApplicationByIdQuery>(
        Service::Case::application, Tenant::Case::automatic, GetApplicationByIdQuery(application_->id()),
        platform::DispatchQueue::main(), platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [application = application_,
         completion = std::move(completion)](std::expected<GetApplicationByIdQuery::Data, ServerError> result) {
            // Without a completion the answer is dropped before any version is written.
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto record = result->application();
            if (!record) return completion(std::unexpected(ServerError(ServerError::ServerErrorStatus::emptyResponse)));
            application->setLatestVersion(Versionning::init(record->latestVersion().value_or("")));
            application->setMinVersion(Versionning::init(record->minVersion().value_or("")));
            completion(application);
        });
}

} // namespace plexa
