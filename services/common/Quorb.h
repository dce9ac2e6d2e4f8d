#pragma once
// The services library's record of a tag as the platform knows it.

#include <optional>
#include <string>

namespace plexa {

class Quorb {
public:
    explicit Quorb(std::string vxcode, std::optional<std::string> imageUrl = std::nullopt,
                   std::optional<std::string> externalId = std::nullopt)
        : vxcode_(std::move(vxcode)), imageUrl_(std::move(imageUrl)), externalId_(std::move(externalId))
    {
    }

    // The tag's 9-character code.
    const std::string& vxcode() const { return vxcode_; }
    // Link to the tag's picture on the platform.
    const std::optional<std::string>& imageUrl() const { return imageUrl_; }
    // The tag's identifier in an outside system.
    const std::optional<std::string>& externalId() const { return externalId_; }

    // Exact comparison of all three fields.
    friend bool operator==(const Quorb&, const Quorb&) = default;

private:
    std::string vxcode_;
    std::optional<std::string> imageUrl_;
    std::optional<std::string> externalId_;
};

} // namespace plexa
