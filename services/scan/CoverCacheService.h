#pragma once
// The cover files on the device: each cover template (HTML) and design
// (JSON) is kept under Documents/covers/<kind>/<digest>, so a cover seen once
// shows again without the network and a changed file (a new digest) is
// fetched once.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {
class URL;
}

namespace plexa {

// The two kinds of cover file; the text is also the kind's folder name.
enum class CoverFileType { template_, design };
std::string_view rawValue(CoverFileType type);
std::optional<CoverFileType> coverFileType(std::string_view rawValue);

class CoverCacheService {
public:
    // The file's text, or none with the error when one is known.
    using Completion = std::function<void(std::optional<std::string>, std::optional<std::error_code>)>;

    virtual ~CoverCacheService() = default;

    // Called once: before returning when the file is on the device (or
    // cannot be had at all), else when its download ends.
    virtual void load(CoverFileType cover, const platform::URL& url, const std::string& md5, Completion completion) = 0;
};

} // namespace plexa
