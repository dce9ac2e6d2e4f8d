#pragma once
// Fetches the platform's record of the running application and keeps its
// minimum and latest versions in Application::current.

#include <expected>
#include <functional>
#include <memory>

#include "services/common/ServerError.h"

namespace plexa {

class Application;
class Cancellable;

class ApplicationService {
public:
    using Completion = std::function<void(std::expected<std::shared_ptr<Application>, ServerError>)>;
    virtual ~ApplicationService() = default;

    // The completion runs once, on the main queue.
    virtual std::shared_ptr<Cancellable> fetchApplication(Completion completion) = 0;
};

} // namespace plexa
