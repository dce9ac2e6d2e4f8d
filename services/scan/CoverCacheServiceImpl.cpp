#include "services/scan/CoverCacheServiceImpl.h"

#include <filesystem>

#include "ombrix/Cover.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/security/Keychain.h"
#include "services/common/FileDownloadService.h"

namespace plexa {

std::string_view rawValue(CoverFileType type)
{
    return type == CoverFileType::template_ ? "template" : "design";
}

std::optional<CoverFileType> coverFileType(std::string_view rawValue)
{
    if (rawValue == "template") return CoverFileType::template_;
    if (rawValue == "design") return CoverFileType::design;
    return std::nullopt;
}

namespace {

// Letters, digits, "-" and "_", 1 to 128 characters: never a path.
bool isSafeFileName(std::string_view name)
{
    if (name.empty() || name.size() > 128) return false;
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    }
    return true;
}

// The file's content as UTF-8 text without a leading byte-order mark; an
// error when it is not a regular file of at most kMaxCoverFileBytes, cannot
// be read or is not UTF-8.
std::expected<std::string, std::error_code> readCoverFile(const std::filesystem::path& path)
{
    auto read = platform::readRegularFile(path, ombrix::kMaxCoverFileBytes);
    if (!read) {
        const bool tooLarge = read.error().find(": file too large (") != std::string::npos;
        return std::unexpected(std::make_error_code(tooLarge ? std::errc::file_too_large : std::errc::io_error));
    }
    std::string text = std::move(*read);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (!platform::isValidUtf8(text)) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
    return text;
}

// What a failed download tells its waiters.
std::error_code downloadError(const StoreError& error)
{
    using Status = ServerError::ServerErrorStatus;
    if (error.kind() == StoreError::Kind::resourceNotFound) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (error.kind() == StoreError::Kind::invalidLink) return std::make_error_code(std::errc::invalid_argument);
    const auto server = error.serverError();
    if (server && server->status() == Status::timedOut) return std::make_error_code(std::errc::timed_out);
    if (server && server->status() == Status::noConnection) return std::make_error_code(std::errc::network_unreachable);
    return std::make_error_code(std::errc::io_error);
}

} // namespace

CoverCacheServiceImpl::CoverCacheServiceImpl(std::shared_ptr<FileDownloadService> with)
    : downloadService_(std::move(with)), waiting_(std::make_shared<Waiting>())
{
}

void CoverCacheServiceImpl::load(CoverFileType cover, const platform::URL& url, const std::string& md5, Completion completion)
{
    if (!completion) completion = [](std::optional<std::string>, std::optional<std::error_code>) {};
    // The digest comes from the server: anything but a plain name is refused
    // before any file is touched.
    if (!isSafeFileName(md5)) return completion(std::nullopt, std::make_error_code(std::errc::invalid_argument));

    const auto folder = platform::Sandbox::documents() / "covers" / std::string(rawValue(cover));
    if (const auto error = platform::Sandbox::createPrivateFolders(folder)) return completion(std::nullopt, error);
    const auto path = folder / md5;

    Waiting::Key key{cover, md5};
    {
        std::unique_lock lock(waiting_->mutex);
        // A file on the device answers at once, even while a download of it
        // runs: downloads put their file in place whole.
        if (std::error_code ignored; std::filesystem::exists(path, ignored)) {
            lock.unlock();
            auto text = readCoverFile(path);
            return text ? completion(std::move(*text), std::nullopt) : completion(std::nullopt, text.error());
        }
        // A download of this file is running: wait for it with the others.
        if (const auto running = waiting_->callers.find(key); running != waiting_->callers.end()) {
            running->second.push_back(std::move(completion));
            return;
        }
        if (!downloadService_) {
            lock.unlock();
            return completion(std::nullopt, std::nullopt);
        }
        waiting_->callers[key].push_back(std::move(completion));
    }

    (void)downloadService_->download(
        url.absoluteString(), path, nullptr,
        [waiting = waiting_, key](std::expected<std::filesystem::path, StoreError> result) {
            const auto text = result ? readCoverFile(*result) : std::unexpected(downloadError(result.error()));
            std::vector<Completion> callers;
            {
                std::lock_guard lock(waiting->mutex);
                const auto found = waiting->callers.find(key);
                if (found == waiting->callers.end()) return;
                callers = std::move(found->second);
                waiting->callers.erase(found);
            }
            // Every waiter hears the text or why there is none.
            for (auto& caller : callers) {
                if (text) caller(*text, std::nullopt);
                else caller(std::nullopt, text.error());
            }
        });
}

} // namespace plexa
