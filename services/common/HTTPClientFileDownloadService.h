#pragma once
// The plain download service: a GET of the address through the HTTP client,
// with no revalidation, no extra headers and no record of running downloads.
// Progress and the outcome come on the main queue; an answer outside 2xx is
// an error and leaves any file at the destination as it was.

#include "platform/net/HTTPClient.h"
#include "services/common/FileDownloadService.h"

namespace plexa {

class HTTPClientCancellable final : public Cancellable {
public:
    explicit HTTPClientCancellable(platform::HTTPTask request) : request(std::move(request)) {}
    void cancel() override { request.cancel(); }

    platform::HTTPTask request;
};

class HTTPClientFileDownloadService final : public FileDownloadService {
public:
    std::shared_ptr<Cancellable> download(const std::string& fileFrom, const std::filesystem::path& at,
                                          ProgressHandler progressHandler, Completion completion) override;
};

} // namespace plexa
