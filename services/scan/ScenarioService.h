#pragma once
// Asks the platform which scenario applies to a scanned tag code and answers
// it as a Scan; failures travel inside the scan's error.

#include <functional>
#include <memory>
#include <string>

#include "services/scan/Scan.h"
#include "services/scan/ScenarioResponseOptions.h"

namespace plexa {

class ScenarioService {
public:
    using Completion = std::function<void(std::shared_ptr<Scan>)>;

    virtual ~ScenarioService() = default;

    // The completion is called exactly once, on the main queue.
    virtual void matchingScenario(const std::string& vxcode, ScenarioResponseOptions responseOptions,
                                  Completion completion)
        = 0;
};

} // namespace plexa
