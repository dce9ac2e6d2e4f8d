#pragma once
// Downloads of files (cover templates and designs, tag images, stored
// documents) into local paths.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "services/common/Cancellable.h"
#include "services/common/StoreError.h"

namespace plexa {

class FileDownloadService {
public:
    // Fraction done and the expected size in bytes (negative when unknown).
    using ProgressHandler = std::function<void(double, std::int64_t)>;
    using Completion = std::function<void(std::expected<std::filesystem::path, StoreError>)>;

    virtual ~FileDownloadService() = default;

    virtual std::shared_ptr<Cancellable> download(const std::string& fileFrom, const std::filesystem::path& at,
                                                  ProgressHandler progressHandler, Completion completion) = 0;
    // The app's background-transfer event; by default the handler is called at once.
    virtual void application(std::string_view handleEventsForBackgroundURLSession, std::function<void()> completionHandler)
    {
        (void)handleEventsForBackgroundURLSession;
        if (completionHandler) completionHandler();
    }
};

} // namespace plexa
