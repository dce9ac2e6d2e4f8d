#pragma once
// GetApplicationById for the application's id, on the application service,
// always asking the server. Every answer with a record writes both versions
// (an unreadable or null text as nothing); failures and an answer without a
// record (emptyResponse) leave them as they were.

#include "services/messaging/services/ApplicationService.h"

namespace plexa {

class Networking;

class ApplicationServiceImpl : public ApplicationService {
public:
    // `application` is the one whose record is fetched and written:
    // Application::current unless a test names another.
    explicit ApplicationServiceImpl(std::shared_ptr<Networking> networking,
                                    std::shared_ptr<Application> application = nullptr);

    std::shared_ptr<Cancellable> fetchApplication(Completion completion) override;

    const std::shared_ptr<Networking>& networking() const { return networking_; }

private:
    const std::shared_ptr<Networking> networking_;
    const std::shared_ptr<Application> application_;
};

} // namespace plexa
