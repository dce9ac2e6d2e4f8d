#pragma once
// The cover cache over the file system and the download service. A digest is
// used as a file name only when it is a plain name (letters, digits, "-" and
// "_", 1 to 128 characters). A file on the device is answered at once; loads
// of one kind and digest that overlap share one download and are all
// answered, with the text or the download's error (a failed download leaves
// no file, so a later load fetches it again). Texts are UTF-8 of at most
// ombrix::kMaxCoverFileBytes; a leading byte-order mark is dropped.

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "services/scan/CoverCacheService.h"

namespace plexa {

class FileDownloadService;

class CoverCacheServiceImpl final : public CoverCacheService {
public:
    explicit CoverCacheServiceImpl(std::shared_ptr<FileDownloadService> with);

    const std::shared_ptr<FileDownloadService>& downloadService() const { return downloadService_; }

    // Without a download service a file that is not on the device is
    // answered at once with no text and no error.
    void load(CoverFileType cover, const platform::URL& url, const std::string& md5, Completion completion) override;

    // The callers waiting for each running download, by kind and digest;
    // shared with the downloads' completions.
    struct Waiting {
        std::mutex mutex;
        using Key = std::pair<CoverFileType, std::string>;
        std::map<Key, std::vector<Completion>> callers;
    };

private:
    const std::shared_ptr<FileDownloadService> downloadService_;
    const std::shared_ptr<Waiting> waiting_;
};

} // namespace plexa
