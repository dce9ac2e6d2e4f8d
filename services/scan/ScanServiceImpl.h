#pragma once
// The scan service. For each tag: post the scanned-code event; when the
// policy allows and the history holds a scan of the code with a thing, start
// its cover and tell the delegate at once; ask the scenario service; on the
// answer (main queue) drop the code's pending mark, tell the delegate, save
// or delete the history record, fetch the tag picture, and build the cover
// unless the answer equals the stored scan. A failure without a stored scan
// marks server errors pending and is reported (on the resolve road as a
// fallback cover when those are on). Each cover is built on a new serial
// queue "cover.loading" and delivered there; a cover whose template or
// design cannot be had is reported there as noCoverTemplate or
// noCoverDesign, except the stored scan's once a cover built from the fresh
// answer was delivered. An answer that comes after its session ended writes
// nothing and ends the request as server(cancelled), unless a stored scan's
// cover answered it.

#include <chrono>
#include <memory>
#include <mutex>

#include "services/common/CachePolicy.h"
#include "services/scan/ScanService.h"

namespace plexa {

class ScenarioService;
class HistoryService;
class CoverCacheService;
class FileDownloadService;
class StoreService;

class ScanServiceImpl : public ScanService, public std::enable_shared_from_this<ScanServiceImpl> {
public:
    // The longest a cover waits for its two files: above the download's idle
    // time-out, so a download that ends is always heard.
    static constexpr std::chrono::seconds coverLoadTimeout{90};

    // Must be owned by a std::shared_ptr: answers keep the service alive.
    ScanServiceImpl(std::shared_ptr<ScenarioService> scenarioService, std::shared_ptr<HistoryService> historyService,
                    std::shared_ptr<CoverCacheService> coverCacheService,
                    std::shared_ptr<FileDownloadService> downloadService, std::shared_ptr<StoreService> storeService,
                    CachePolicy cachePolicy, bool showFallbackCover);

    ScenarioResponseOptions responseOptions() const override;
    void setResponseOptions(ScenarioResponseOptions options) override;
    std::shared_ptr<ScanServiceDelegate> delegate() const override;
    void setDelegate(const std::shared_ptr<ScanServiceDelegate>& delegate) override;
    CachePolicy cachePolicy() const { return cachePolicy_; }
    bool showFallbackCover() const { return showFallbackCover_; }
    const std::shared_ptr<ScenarioService>& scenarioService() const { return scenarioService_; }
    const std::shared_ptr<HistoryService>& historyService() const { return historyService_; }
    const std::shared_ptr<CoverCacheService>& coverCacheService() const { return coverCacheService_; }
    const std::shared_ptr<FileDownloadService>& downloadService() const { return downloadService_; }
    const std::shared_ptr<StoreService>& storeService() const { return storeService_; }

    void scan(const std::string& vxcode, bool useCache, ScanCompletion completion) override;
    void resolve(std::shared_ptr<const ombrix::Quorb> quorb, Completion completion) override;

    // The cover of a fallback design from the shipped pages; never fails.
    virtual std::shared_ptr<const ombrix::Cover> fallbackCover(const std::string& design) const;

private:
    void runScan(const std::string& vxcode, bool useCache, ScanCompletion completion);
    void handleScenarioResult(const std::shared_ptr<Scan>& scan, const std::string& vxcode,
                              const std::shared_ptr<Scan>& cachedScan, const ScanCompletion& completion);
    void loadCover(const Scan& scan, const ScanCompletion& completion) const;
    void notifyDelegate(const std::shared_ptr<Scan>& scan);

    mutable std::mutex mutex_;
    std::weak_ptr<ScanServiceDelegate> delegate_;
    ScenarioResponseOptions responseOptions_;
    const CachePolicy cachePolicy_;
    const bool showFallbackCover_;
    const std::shared_ptr<ScenarioService> scenarioService_;
    const std::shared_ptr<HistoryService> historyService_;
    const std::shared_ptr<CoverCacheService> coverCacheService_;
    const std::shared_ptr<FileDownloadService> downloadService_;
    const std::shared_ptr<StoreService> storeService_;
};

} // namespace plexa
