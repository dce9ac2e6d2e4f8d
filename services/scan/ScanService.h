#pragma once
// Turns a detected tag into the cover shown over it: the cover resolver of
// the scanning layer's state machines, which also tells its delegate about
// every scan.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "ombrix/Cover.h"
#include "services/scan/ScenarioError.h"
#include "services/scan/ScenarioResponseOptions.h"

namespace plexa {

class Scan;
class ScanService;

// Told about every stored scan shown and every fresh answer.
class ScanServiceDelegate {
public:
    virtual ~ScanServiceDelegate() = default;
    virtual void scanServiceDidScan(ScanService& service, std::shared_ptr<Scan> scan) = 0;
};

class ScanService : public ombrix::CoverResolver {
public:
    using ScanCompletion = std::function<void(std::expected<std::shared_ptr<const ombrix::Cover>, ScenarioError>)>;

    virtual ScenarioResponseOptions responseOptions() const = 0;
    virtual void setResponseOptions(ScenarioResponseOptions options) = 0;
    // Held weakly.
    virtual std::shared_ptr<ScanServiceDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<ScanServiceDelegate>& delegate) = 0;
    // The road of `resolve` without the usage event and without fallback covers.
    virtual void scan(const std::string& vxcode, bool useCache, ScanCompletion completion) = 0;
};

} // namespace plexa
