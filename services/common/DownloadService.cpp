#include "services/common/DownloadService.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "services/common/Date.h"
#include "services/common/Log.h"
#include "platform/net/ServiceRequestBounds.h"
#include "services/common/Network.h"

namespace plexa {

namespace {

constexpr std::array<const char*, 7> weekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The client could not create, write or move the file into place.
bool isFileError(const platform::URLError& error)
{
    return error.code == platform::URLErrorCode::cannotCreateFile || error.code == platform::URLErrorCode::cannotWriteToFile;
}

} // namespace

std::string httpDate(std::chrono::system_clock::time_point date)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", weekdays[static_cast<std::size_t>(tm.tm_wday)],
                  tm.tm_mday, months[static_cast<std::size_t>(tm.tm_mon)], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::optional<std::chrono::system_clock::time_point> parseHTTPDate(std::string_view text)
{
    // "Www, D[D] Mmm YYYY HH:MM:SS GMT", every number read from a bounded
    // count of digits, so that none is cut down to fit its field.
    std::size_t pos = 0;
    const auto literal = [&](std::string_view expected) {
        if (text.substr(pos, expected.size()) != expected) return false;
        pos += expected.size();
        return true;
    };
    const auto number = [&](std::size_t fewest, std::size_t most) -> std::optional<int> {
        int value = 0;
        std::size_t count = 0;
        while (pos < text.size() && count < most && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++count;
        }
        if (count < fewest || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')) return std::nullopt;
        return value;
    };
    // Any three characters name the weekday; the date alone says which day it is.
    if (text.size() < 4 || text.substr(0, 3).find_first_of(" \t\r\n\v\f") != std::string_view::npos) return std::nullopt;
    pos = 3;
    if (!literal(", ")) return std::nullopt;
    const auto day = number(1, 2);
    if (!day || !literal(" ")) return std::nullopt;
    const auto monthName = text.substr(pos, 3);
    const auto monthIndex = std::ranges::find(months, monthName) - months.begin();
    if (monthIndex == std::ssize(months)) return std::nullopt;
    pos += 3;
    if (!literal(" ")) return std::nullopt;
    const auto year = number(4, 4);
    if (!year || !literal(" ")) return std::nullopt;
    const auto hour = number(1, 2);
    if (!hour || !literal(":")) return std::nullopt;
    const auto minute = number(1, 2);
    if (!minute || !literal(":")) return std::nullopt;
    const auto second = number(1, 2);
    if (!second || !literal(" GMT") || pos != text.size()) return std::nullopt;

    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(monthIndex) + 1),
                             std::chrono::day(static_cast<unsigned>(*day))};
    // A leap second (60) is taken as the first second of the next minute.
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    const sys_seconds instant = sys_days(ymd) + hours(*hour) + minutes(*minute) + seconds(*second);
    // The date is given to a file, whose time counts nanoseconds around 2174,
    // and is read back as a count of the same since 1970, which the library
    // refuses from the last whole second that count reaches on: one the file
    // cannot hold, or give back, is none.
    static const auto earliestFileTime = file_clock::to_sys(ceil<seconds>(file_clock::time_point::min()));
    static const auto latestFileTime = sys_seconds(floor<seconds>(file_clock::duration::max())) - seconds(1);
    if (instant < earliestFileTime || instant > latestFileTime) return std::nullopt;
    // A date a time point cannot hold is none: the file keeps the time it was
    // stored, which the next request sends as If-Modified-Since.
    return timePointWithinRange(instant);
}

std::optional<platform::HTTPTask> Download::task() const
{
    std::lock_guard lock(mutex_);
    return task_;
}

void Download::setTask(platform::HTTPTask task)
{
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
}

void DownloadCancellable::cancel()
{
    std::shared_ptr<Download> running;
    std::weak_ptr<DownloadService> weak;
    std::uint64_t caller = 0;
    {
        std::lock_guard lock(mutex_);
        running = download_;
        weak = service_;
        caller = caller_;
    }
    if (!running || !running->task()) return;
    // The callers are kept on the main queue.
    platform::DispatchQueue::main().async([weak, running, caller] {
        if (auto service = weak.lock()) service->cancel(running, caller);
    });
}

std::shared_ptr<Download> DownloadCancellable::download() const
{
    std::lock_guard lock(mutex_);
    return download_;
}

void DownloadCancellable::setDownload(std::shared_ptr<Download> download, std::weak_ptr<DownloadService> service,
                                      std::uint64_t caller)
{
    std::lock_guard lock(mutex_);
    download_ = std::move(download);
    service_ = std::move(service);
    caller_ = caller;
}

std::shared_ptr<DownloadService> DownloadService::init(std::shared_ptr<Networking> with)
{
    return std::shared_ptr<DownloadService>(new DownloadService(std::move(with)));
}

std::shared_ptr<Cancellable> DownloadService::download(const std::string& fileFrom, const std::filesystem::path& at,
                                                       ProgressHandler progressHandler, Completion completion)
{
    auto cancellable = std::make_shared<DownloadCancellable>();
    if (platform::RunLoop::isMainThread()) {
        begin(cancellable, fileFrom, at, std::move(progressHandler), std::move(completion));
    } else {
        platform::DispatchQueue::main().async([self = shared_from_this(), cancellable, fileFrom, at,
                                               progressHandler = std::move(progressHandler),
                                               completion = std::move(completion)]() mutable {
            self->begin(cancellable, fileFrom, at, std::move(progressHandler), std::move(completion));
        });
    }
    return cancellable;
}

void DownloadService::begin(const std::shared_ptr<DownloadCancellable>& cancellable, const std::string& url,
                            const std::filesystem::path& destination, ProgressHandler progressHandler, Completion completion)
{
    // Only a call for the same address and destination joins a download.
    auto& download = activeDownloads_[Key{url, destination}];
    if (!download) download = std::make_shared<Download>(url, destination);
    const auto caller = nextCallerID_++;
    download->callers.push_back({caller, std::move(progressHandler), std::move(completion)});
    download->isDownloading = true;
    cancellable->setDownload(download, weak_from_this(), caller);
    // The transfer is looked up or started on a later turn of the main queue.
    platform::DispatchQueue::main().async([self = shared_from_this(), download] { self->resume(download); });
}

void DownloadService::resume(const std::shared_ptr<Download>& download)
{
    const Key key{download->url, download->destination};
    if (auto running = tasks_.find(key); running != tasks_.end()) {
        download->setTask(running->second.task);
        return;
    }
    const auto id = nextTaskID_++;
    std::weak_ptr<DownloadService> weak = shared_from_this();
    auto main = platform::DispatchQueue::main();
    auto task = platform::HTTPClient::shared().download(
        request(*download), download->destination, main,
        [weak, key](std::int64_t done, std::int64_t expected) {
            if (auto self = weak.lock()) self->progress(key, done, expected);
        },
        main,
        [weak, key, id](platform::HTTPResult result) {
            if (auto self = weak.lock()) self->finished(key, id, std::move(result));
        });
    tasks_[key] = Task{id, task};
    download->setTask(std::move(task));
}

void DownloadService::cancel(const std::shared_ptr<Download>& download, std::uint64_t caller)
{
    auto found = std::ranges::find(download->callers, caller, &Download::Caller::id);
    if (found == download->callers.end()) return;  // it has already heard
    auto completion = std::move(found->completion);
    download->callers.erase(found);
    if (download->callers.empty()) {
        if (auto task = download->task()) task->cancel();
    }
    if (completion)
        completion(downloadOutcome(std::unexpected(platform::URLError{platform::URLErrorCode::cancelled, "cancelled"}),
                                   download->destination));
}

platform::HTTPRequest DownloadService::request(const Download& download) const
{
    platform::HTTPRequest request(download.url);
    platform::applyFileDownloadBounds(request);
    std::error_code error;
    if (std::filesystem::exists(download.destination, error)) {
        const auto modified = std::filesystem::last_write_time(download.destination, error);
        if (!error) {
            const auto date = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                std::chrono::file_clock::to_sys(modified));
            request.headers.set("If-Modified-Since", httpDate(date));
        }
    }
    if (networking_) {
        const auto headers = networking_->getHeaders();
        for (const auto& [name, value] : headers.fields()) request.headers.set(name, value);
        // The bearer token goes only to the platform's own hosts.
        const auto* network = dynamic_cast<const Network*>(networking_.get());
        if (!network || !network->isPlatformURL(download.url)) request.headers.remove("Authorization");
    }
    return request;
}

void DownloadService::progress(const Key& key, std::int64_t done, std::int64_t expected)
{
    auto found = activeDownloads_.find(key);
    if (found == activeDownloads_.end()) return;
    std::vector<ProgressHandler> handlers;
    for (const auto& caller : found->second->callers) {
        if (caller.progress) handlers.push_back(caller.progress);
    }
    for (const auto& handler : handlers) handler(static_cast<double>(done) / static_cast<double>(expected), expected);
}

void DownloadService::finished(const Key& key, std::uint64_t taskID, platform::HTTPResult result)
{
    if (auto running = tasks_.find(key); running != tasks_.end() && running->second.id == taskID) tasks_.erase(running);
    auto found = activeDownloads_.find(key);
    if (found == activeDownloads_.end()) return;
    const auto download = found->second;
    auto outcome = downloadOutcome(result, download->destination);
    download->isDownloading = false;

    if (!result && isFileError(result.error())) {
        // The body arrived but could not be placed: nothing is left to
        // resume, so the download is forgotten and a later call starts afresh.
        Log("Could not copy file to disk: " + result.error().message, LogLevel::error);
        activeDownloads_.erase(found);
    } else if (!result) {
        // A transport error or a cancel: the download stays known, so a later
        // call for the same address and destination reuses it.
        Log("Error downloading file " + download->destination.string() + "... " + result.error().message, LogLevel::warning);
    } else {
        download->downloaded = true;
        activeDownloads_.erase(found);
    }
    // The client has moved the body into place; give it the server's date.
    if (outcome) {
        if (auto lastModified = result->headers.value("Last-Modified")) {
            if (auto date = parseHTTPDate(*lastModified)) {
                std::error_code ignored;
                std::filesystem::last_write_time(download->destination, std::chrono::file_clock::from_sys(*date), ignored);
            }
        }
    }
    // Every caller of this transfer hears once; a call made from a
    // completion waits for a transfer of its own.
    const auto callers = std::exchange(download->callers, {});
    for (const auto& caller : callers) {
        if (caller.completion) caller.completion(outcome);
    }
}

std::expected<std::filesystem::path, StoreError> downloadOutcome(const platform::HTTPResult& result,
                                                                 const std::filesystem::path& destination)
{
    if (!result) return std::unexpected(StoreError::server(transferError(result.error())));
    const int status = result->statusCode;
    if (status == 404) return std::unexpected(StoreError::resourceNotFound(destination.filename().string()));
    if (status == 304) return std::unexpected(StoreError::notModified());
    if (status < 200 || status > 299) return std::unexpected(StoreError::server(ServerError::unknown()));
    return destination;
}

void DownloadService::application(std::string_view handleEventsForBackgroundURLSession, std::function<void()> completionHandler)
{
    Log("Ohh, a download has been done ! Identifier : " + std::string(handleEventsForBackgroundURLSession) + ".", LogLevel::debug);
    if (completionHandler) completionHandler();
}

} // namespace plexa
