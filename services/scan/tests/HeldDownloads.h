#pragma once
// A download service stand-in that holds every download until the test
// answers it: with content (written to the destination) or with an error.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/common/FileDownloadService.h"

namespace plexa::testing {

class HeldDownloads final : public FileDownloadService {
public:
    struct Call {
        std::string url;
        std::filesystem::path destination;
        Completion completion;
    };

    std::shared_ptr<Cancellable> download(const std::string& fileFrom, const std::filesystem::path& at, ProgressHandler,
                                          Completion completion) override
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({fileFrom, at, std::move(completion)});
        return nullptr;
    }

    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t count() const { return calls().size(); }

    // Answers download `index`: writes the content and reports the file, or
    // reports not found.
    void answer(std::size_t index, std::optional<std::string> content)
    {
        const auto call = calls().at(index);
        if (!content) return call.completion(std::unexpected(StoreError::resourceNotFound(call.url)));
        std::filesystem::create_directories(call.destination.parent_path());
        std::ofstream(call.destination, std::ios::binary) << *content;
        call.completion(call.destination);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

} // namespace plexa::testing
