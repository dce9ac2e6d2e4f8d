#pragma once
// The file download service: every download runs on the HTTP client's worker
// and reports to the main queue. A file already at the destination is
// revalidated with "If-Modified-Since"; a stored file takes the answer's
// "Last-Modified" date. The running downloads are kept by remote address and
// destination and touched only on the main queue: calls for the same address
// and destination share one transfer and each caller is called back once;
// another destination is another transfer. A caller's cancel is its own: it
// hears "cancelled" and nothing more, and the transfer stops once no caller
// is left. Downloads have no overall deadline: they end when data stops
// moving or crawls (ServiceRequestBounds.h); a time-out is reported as such.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HTTPClient.h"
#include "services/common/FileDownloadService.h"

namespace plexa {

class Networking;

class Download {
public:
    Download(std::string url, std::filesystem::path destination) : url(std::move(url)), destination(std::move(destination)) {}

    const std::string url;
    const std::filesystem::path destination;
    bool isDownloading = false;
    bool downloaded = false;
    // The callbacks of every caller waiting for the transfer, by caller; all
    // are dropped once it ends, and a caller's own when it cancels, so each
    // completion runs once.
    struct Caller {
        std::uint64_t id;
        FileDownloadService::ProgressHandler progress;
        FileDownloadService::Completion completion;
    };
    std::vector<Caller> callers;

    // The transfer; read by cancellables on any thread.
    std::optional<platform::HTTPTask> task() const;
    void setTask(platform::HTTPTask task);

private:
    mutable std::mutex mutex_;
    std::optional<platform::HTTPTask> task_;
};

class DownloadService;

// Cancels its caller's part in the download: the caller hears "cancelled",
// and the transfer stops when no other caller waits for it. Before the
// transfer has started it does nothing and the download goes on.
class DownloadCancellable final : public Cancellable {
public:
    void cancel() override;
    std::shared_ptr<Download> download() const;
    void setDownload(std::shared_ptr<Download> download, std::weak_ptr<DownloadService> service, std::uint64_t caller);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<Download> download_;
    std::weak_ptr<DownloadService> service_;
    std::uint64_t caller_ = 0;
};

class DownloadService final : public FileDownloadService, public std::enable_shared_from_this<DownloadService> {
public:
    // A download: the remote address and the local destination.
    using Key = std::pair<std::string, std::filesystem::path>;

    // With a networking service its headers go on every request ("Authorization"
    // only to the platform's own hosts).
    static std::shared_ptr<DownloadService> init(std::shared_ptr<Networking> with);

    std::shared_ptr<Cancellable> download(const std::string& fileFrom, const std::filesystem::path& at,
                                          ProgressHandler progressHandler, Completion completion) override;
    void application(std::string_view handleEventsForBackgroundURLSession, std::function<void()> completionHandler) override;

    // Main queue only.
    const std::map<Key, std::shared_ptr<Download>>& activeDownloads() const { return activeDownloads_; }
    const std::shared_ptr<Networking>& networking() const { return networking_; }

private:
    friend class DownloadCancellable;
    explicit DownloadService(std::shared_ptr<Networking> networking) : networking_(std::move(networking)) {}
    // Main queue: drops the caller's callbacks, tells it "cancelled", and
    // stops the transfer when no caller is left.
    void cancel(const std::shared_ptr<Download>& download, std::uint64_t caller);
    void begin(const std::shared_ptr<DownloadCancellable>& cancellable, const std::string& url,
               const std::filesystem::path& destination, ProgressHandler progressHandler, Completion completion);
    void resume(const std::shared_ptr<Download>& download);
    platform::HTTPRequest request(const Download& download) const;
    void progress(const Key& key, std::int64_t done, std::int64_t expected);
    void finished(const Key& key, std::uint64_t taskID, platform::HTTPResult result);

    std::shared_ptr<Networking> networking_;
    std::map<Key, std::shared_ptr<Download>> activeDownloads_;
    // The running transfers by address and destination, like a session's task list.
    struct Task {
        std::uint64_t id;
        platform::HTTPTask task;
    };
    std::map<Key, Task> tasks_;
    std::uint64_t nextTaskID_ = 1;
    std::uint64_t nextCallerID_ = 1;
};

// "Tue, 03 Mar 2020 10:04:05 GMT".
std::string httpDate(std::chrono::system_clock::time_point date);
// Reads the form above with a day of one or two digits. A date with a field
// out of range, or one that a time point or a file's time cannot hold (before
// 22 September 1881 or after 11 April 2262), is none.
std::optional<std::chrono::system_clock::time_point> parseHTTPDate(std::string_view text);

// What a download into `destination` gives its caller: the destination for a
// 2xx answer; resourceNotFound with the file name for 404, notModified for
// 304, server(timedOut) for a time-out, and server(unknown) for any other
// status or transport error (with that error). The HTTP client only moves a 2xx body into place, so a
// failure never replaces the destination.
std::expected<std::filesystem::path, StoreError> downloadOutcome(const platform::HTTPResult& result,
                                                                 const std::filesystem::path& destination);

} // namespace plexa
