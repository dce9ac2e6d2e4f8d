/*
 * Starts a GET of the address into the destination path through the shared HTTP client. Byte
 * counts are turned into a fraction for the caller's progress handler, and the result is turned
 * into a path or a StoreError by downloadOutcome; both run on the main queue, and the returned
 * handle cancels the client's task.
 */
#include "services/common/HTTPClientFileDownloadService.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/ServiceRequestBounds.h"
#include "services/common/DownloadService.h"

namespace plexa {

std::shared_ptr<Cancellable> HTTPClientFileDownloadService::download(const std::string& fileFrom,
                                                                     const std::filesystem::path& at,
                                                                     ProgressHandler progressHandler, Completion completion)
{
    auto main = platform::DispatchQueue::main();
    // Example: 250 of 1000 bytes reports 0.25. An expected size of 0 or less reports 0.0. The size
    // is passed on unchanged either way.
    auto progress = [progressHandler = std::move(progressHandler)](std::int64_t done, std::int64_t expected) {
        if (!progressHandler) return;
        // Nothing is complete while the size is unknown.
        progressHandler(expected > 0 ? static_cast<double>(done) / static_cast<double>(expected) : 0.0, expected);
    };
    platform::HTTPRequest request(fileFrom);
    platform::applyFileDownloadBounds(request);
    auto task = platform::HTTPClient::shared().download(
        std::move(request), at, main, std::move(progress), main,
        [at, completion = std::move(completion)](platform::HTTPResult result) {
            if (completion) completion(downloadOutcome(result, at));
        });
    return std::make_shared<HTTPClientCancellable>(std::move(task));
}

} // namespace plexa
