/*
 * Resolves a scanned tag into a cover. resolve posts the scanned-code event and hands runScan a
 * completion that can swap failures for bundled fallback covers; scan calls runScan directly.
 * runScan may start the stored history scan's cover first, then asks the scenario service, whose
 * answer goes through handleScenarioResult to update history, fetch the tag picture and start a
 * cover. Each cover is built by buildCover on a fresh serial queue. mutex_ guards only the
 * delegate and the response options, which callers on any thread may read or set.
 */
#include "services/scan/ScanServiceImpl.h"

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <system_error>

#include "events/Pellam.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"
#include "services/auth/SessionErrors.h"
#include "services/common/SignedInUser.h"
#include "services/common/FileDownloadService.h"
#include "services/scan/CoverCacheService.h"
#include "services/scan/HistoryService.h"
#include "services/scan/Scan.h"
#include "services/scan/ScenarioService.h"

namespace plexa {

namespace {

using CoverPointer = std::shared_ptr<const ombrix::Cover>;

// The two texts a cover waits for, shared with the loads' completions so a
// completion that comes after the wait gave up touches only this.
struct CoverFiles {
    std::mutex mutex;
    std::condition_variable done;
    int remaining = 2;
    std::optional<std::string> templateHTML;
    std::optional<std::string> jsonDesign;
};

struct CoverRequest {
    platform::URL templateUrl;
    std::string templateMd5;
    platform::URL designUrl;
    std::string designMd5;
    std::string bindings;
    std::string sources;
};

// Loads both files in parallel and waits for them, at most the time-out;
// a cover only when both texts came, else the error of the first file that
// did not come.
std::expected<CoverPointer, ScenarioError> buildCover(CoverCacheService& cache, const CoverRequest& request)
{
    // The state lives in a shared_ptr that both load completions capture, so a completion arriving
    // after this function returned still writes to live memory.
    auto files = std::make_shared<CoverFiles>();
    const auto store = [files](std::optional<std::string> CoverFiles::*field) {
        return [files, field](std::optional<std::string> text, std::optional<std::error_code>) {
            std::lock_guard lock(files->mutex);
            // Writes through a member pointer, so one lambda shape serves both fields; a nullopt
            // text leaves the field empty and later yields the matching error.
            files.get()->*field = std::move(text);
            --files->remaining;
            files->done.notify_all();
        };
    };
    cache.load(CoverFileType::template_, request.templateUrl, request.templateMd5, store(&CoverFiles::templateHTML));
    cache.load(CoverFileType::design, request.designUrl, request.designMd5, store(&CoverFiles::jsonDesign));
    std::unique_lock lock(files->mutex);
    // The predicate guards against spurious wake-ups. If the time-out passes first, any file still
    // missing stays nullopt and is reported below. The lock is still held here, so a late
    // completion waits until the texts have been read.
    files->done.wait_for(lock, ScanServiceImpl::coverLoadTimeout, [&] { return files->remaining <= 0; });
    // The template is checked first, so when both are missing the error is noCoverTemplate.
    if (!files->templateHTML) return std::unexpected(ScenarioError::noCoverTemplate());
    if (!files->jsonDesign) return std::unexpected(ScenarioError::noCoverDesign());
    return std::make_shared<ombrix::Cover>(*files->templateHTML, *files->jsonDesign, request.bindings, request.sources);
}

// Escapes the five HTML-special characters one by one, so "a<b" becomes "a&lt;b"; every other byte
// is copied unchanged.
std::string escapedHTML(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::expected<std::string, std::error_code> readWhole(const std::filesystem::path& path)
{
    // errno is cleared so a stale value from an earlier call is not reported as this open's cause;
    // EIO stands in when the stream failed without setting errno.
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only bad() counts as a read failure, because reading to the end always sets eof and fail.
    if (file.bad()) return std::unexpected(std::error_code(errno ? errno : EIO, std::generic_category()));
    return text;
}

CoverPointer errorPage(std::string html)
{
    // An error page is just HTML with empty objects for the design, bindings and sources.
    return std::make_shared<ombrix::Cover>(std::move(html), "{}", "{}", "{}");
}

} // namespace

ScanServiceImpl::ScanServiceImpl(std::shared_ptr<ScenarioService> scenarioService,
                                 std::shared_ptr<HistoryService> historyService,
                                 std::shared_ptr<CoverCacheService> coverCacheService,
                                 std::shared_ptr<FileDownloadService> downloadService,
                                 std::shared_ptr<StoreService> storeService, CachePolicy cachePolicy,
                                 bool showFallbackCover)
    : responseOptions_(ScenarioResponseOptions::withQuorbImage), cachePolicy_(cachePolicy),
      showFallbackCover_(showFallbackCover), scenarioService_(std::move(scenarioService)),
      historyService_(std::move(historyService)), coverCacheService_(std::move(coverCacheService)),
      downloadService_(std::move(downloadService)), storeService_(std::move(storeService))
{
}

ScenarioResponseOptions ScanServiceImpl::responseOptions() const
{
    std::lock_guard lock(mutex_);
    return responseOptions_;
}

void ScanServiceImpl::setResponseOptions(ScenarioResponseOptions options)
{
    std::lock_guard lock(mutex_);
    responseOptions_ = options;
}

std::shared_ptr<ScanServiceDelegate> ScanServiceImpl::delegate() const
{
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void ScanServiceImpl::setDelegate(const std::shared_ptr<ScanServiceDelegate>& delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

void ScanServiceImpl::notifyDelegate(const std::shared_ptr<Scan>& scan)
{
    if (const auto delegate = this->delegate()) delegate->scanServiceDidScan(*this, scan);
}

void ScanServiceImpl::resolve(std::shared_ptr<const ombrix::Quorb> quorb, Completion completion)
{
    // A null quorb posts no event and never calls the completion.
    if (!quorb) return;
    pellam::Pellam::default_()->post(pellam::EventType::vxcode(quorb->vxcode()));
    // The stored scan is consulted only under the returnCacheDataAndFetch policy.
    runScan(quorb->vxcode(), cachePolicy_ == CachePolicy::returnCacheDataAndFetch,
            [self = shared_from_this(), completion = std::move(completion)](std::expected<CoverPointer, ScenarioError> result) {
                if (!completion) return;
                if (result) return completion(*result);
                // With fallback covers off, a failure reaches the caller as a null cover.
                if (!self->showFallbackCover_) return completion(nullptr);
                const auto& error = result.error();
                // Picks the bundled design by error: quorbNotRecognize and a server noConnection
                // have their own designs, and every other failure gets the generic "design-error".
                std::string design = "design-error";
                if (error.kind() == ScenarioError::ScenarioErrorStatus::quorbNotRecognize) {
                    design = "design-error-quorb-not-recognize";
                } else if (const auto server = error.serverError();
                           server && server->status() == ServerError::ServerErrorStatus::noConnection) {
                    design = "design-error-no-connection";
                }
                completion(self->fallbackCover(design));
            });
}

void ScanServiceImpl::scan(const std::string& vxcode, bool useCache, ScanCompletion completion)
{
    runScan(vxcode, useCache, std::move(completion));
}

void ScanServiceImpl::runScan(const std::string& vxcode, bool useCache, ScanCompletion completion)
{
    std::shared_ptr<Scan> cachedScan;
    // A stored scan counts only when it carries a thing; otherwise the road is the same as with
    // the cache off.
    if (useCache && historyService_) {
        auto stored = historyService_->scan(vxcode);
        if (stored && stored->thing()) {
            // The stored scan's cover and the fresh answer's load side by
            // side: a failure of the stored one that comes after a cover
            // built from the fresh answer is not delivered, so it never
            // replaces that cover.
            struct Delivery {
                std::mutex mutex;
                bool freshCover = false;
            };
            auto delivery = std::make_shared<Delivery>();
            loadCover(*stored, [delivery, completion](std::expected<CoverPointer, ScenarioError> result) {
                std::lock_guard lock(delivery->mutex);
                // A failure of the stored cover is still delivered when it arrives before any
                // fresh cover, so the caller may see a failure and then a cover.
                if (!result && delivery->freshCover) return;
                if (completion) completion(std::move(result));
            });
            // The stored cover's load above captured the unwrapped completion; from here on, the
            // fresh road uses this wrapper, which records under the same mutex that a fresh cover
            // was delivered.
            completion = [delivery, completion = std::move(completion)](std::expected<CoverPointer, ScenarioError> result) {
                std::lock_guard lock(delivery->mutex);
                if (result) delivery->freshCover = true;
                if (completion) completion(std::move(result));
            };
            notifyDelegate(stored);
            cachedScan = std::move(stored);
        }
    }
    // An answer that comes after a sign-out is dropped: the history it would
    // write belongs to the ended session. The caller still hears the scan
    // end: the stored scan's cover when one was started, else a failure.
    const SessionStamp session;
    scenarioService_->matchingScenario(
        vxcode, responseOptions(),
        [self = shared_from_this(), vxcode, cachedScan, session, completion = std::move(completion)](std::shared_ptr<Scan> scan) {
            if (!session.isCurrent()) {
                // When a stored scan's cover was started, that cover answers the caller, so no
                // failure is added.
                if (!cachedScan && completion)
                    completion(std::unexpected(ScenarioError::server(endedSessionServerError())));
                return;
            }
            // A null scan is dropped without calling the completion.
            if (scan) self->handleScenarioResult(scan, vxcode, cachedScan, completion);
        });
}

void ScanServiceImpl::handleScenarioResult(const std::shared_ptr<Scan>& scan, const std::string& vxcode,
                                           const std::shared_ptr<Scan>& cachedScan, const ScanCompletion& completion)
{
    // The pending mark is cleared first, before the answer decides whether it is set again below.
    if (historyService_) historyService_->deletePending(vxcode);
    notifyDelegate(scan);

    if (historyService_) {
        using Status = ScenarioError::ScenarioErrorStatus;
        const auto& error = scan->error();
        // A failed answer is kept only for server errors, and a successful one only when it has a
        // thing. For example, quorbNotRecognize is deleted, a server failure is saved, and a
        // success without a thing is deleted.
        const bool forget = error ? error->kind() != Status::server : !scan->thing();
        if (forget) {
            historyService_->delete_(*scan);
        } else {
            const auto saved = historyService_->save(*scan);
            // The event id comes from the saved record, or is cleared when saving returned
            // nothing.
            scan->setEventId(saved ? saved->eventId() : std::nullopt);
        }
    }

    const auto picture = scan->localQuorbImageURL();
    // The picture is fetched only when the scan has both a local path and a remote image URL; the
    // result of the download is ignored.
    if (picture && scan->quorb().imageUrl() && downloadService_) {
        (void)downloadService_->download(*scan->quorb().imageUrl(), *picture, nullptr,
                                         [](std::expected<std::filesystem::path, StoreError>) {});
    }

    // When the answer equals the stored scan, the stored cover already under way stands for it and
    // nothing new is built.
    if (!cachedScan || !(*scan == *cachedScan)) loadCover(*scan, completion);

    // Only a failure with no stored scan is reported. A server failure also marks the code pending
    // in history.
    if (scan->error() && !cachedScan) {
        if (scan->error()->kind() == ScenarioError::ScenarioErrorStatus::server && historyService_) {
            historyService_->savePending(vxcode);
        }
        if (completion) completion(std::unexpected(*scan->error()));
    }
}

void ScanServiceImpl::loadCover(const Scan& scan, const ScanCompletion& completion) const
{
    // With any of the six cover fields absent, nothing is loaded and the completion is not called.
    if (!scan.coverTemplateUrl() || !scan.coverTemplateMd5() || !scan.coverDesignUrl() || !scan.coverDesignMd5()
        || !scan.bindings() || !scan.coverSources())
        return;
    // Without a cover cache nothing is loaded, so nothing is waited for.
    if (!coverCacheService_) return;
    CoverRequest request{*scan.coverTemplateUrl(), *scan.coverTemplateMd5(), *scan.coverDesignUrl(),
                         *scan.coverDesignMd5(),   *scan.bindings(),         *scan.coverSources()};
    // The task holds its queue's last handle, so the queue ends on its own
    // thread once the cover is delivered and the caller never waits for it.
    // A cover whose files cannot be had ends with its error, so the caller
    // shows the error cover rather than waiting for ever.
    const platform::DispatchQueue queue("cover.loading");
    queue.async([queue, cache = coverCacheService_, request = std::move(request), completion] {
        // buildCover blocks this queue's thread for up to coverLoadTimeout while both files load.
        auto cover = buildCover(*cache, request);
        if (completion) completion(std::move(cover));
    });
}

std::shared_ptr<const ombrix::Cover> ScanServiceImpl::fallbackCover(const std::string& design) const
{
    const auto bundle = platform::Bundle::main();
    // A missing main bundle or a missing resource gives the fixed error page instead of a cover.
    const auto html = bundle ? bundle->pathForResource("cover-reference-fallbacks", "html") : std::nullopt;
    const auto json = bundle ? bundle->pathForResource(design, "json") : std::nullopt;
    if (!html || !json) return errorPage("<h1>FATAL ERROR - No cover available in this app...</h1>");
    auto htmlText = readWhole(*html);
    // The JSON is read only when the HTML read succeeded; otherwise the HTML error is carried
    // over, so the first failure is the one reported.
    auto jsonText = htmlText ? readWhole(*json) : std::unexpected(htmlText.error());
    if (!htmlText || !jsonText) {
        const auto error = !htmlText ? htmlText.error() : jsonText.error();
        // The error text is escaped before it is placed into the page's markup.
        return errorPage("<h1>FATAL ERROR - Failled get cover data : " + escapedHTML(error.message()) + ".</h1>");
    }
    // Both texts must be valid UTF-8 before they are handed to the Cover.
    if (!platform::isValidUtf8(*htmlText) || !platform::isValidUtf8(*jsonText)) {
        return errorPage("<h1>FATAL ERROR - Incompatible cover found in this app...</h1>");
    }
    return std::make_shared<ombrix::Cover>(std::move(*htmlText), std::move(*jsonText), "{}", "{}");
}

} // namespace plexa
