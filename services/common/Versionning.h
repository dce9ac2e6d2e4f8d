#pragma once
// A three-number application version, "major.minor.patch".

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "services/common/Error.h"

namespace plexa {

class Versionning {
public:
    Versionning(std::int64_t major, std::int64_t minor, std::int64_t patch)
        : major_(major), minor_(minor), patch_(patch) {}

    // The version written in `text`, or nothing when it does not read as one.
    static std::optional<Versionning> init(std::string_view text);
    // The version held as one JSON text; anything else is a decoding error.
    static std::expected<Versionning, DecodingError> initFrom(const nlohmann::json& value);
    // The keyed form {"major", "minor", "patch"} (which initFrom does not read).
    nlohmann::json encode() const;

    std::int64_t major() const { return major_; }
    std::int64_t minor() const { return minor_; }
    std::int64_t patch() const { return patch_; }

    // "1.4.0".
    std::string stringValue() const;

    friend bool operator==(const Versionning&, const Versionning&) = default;
    friend std::strong_ordering operator<=>(const Versionning&, const Versionning&) = default;

private:
    std::int64_t major_;
    std::int64_t minor_;
    std::int64_t patch_;
};

} // namespace plexa
