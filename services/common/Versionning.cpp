/*
 * Reads versions from text or from a JSON string, and writes them back as dotted text or as a
 * keyed JSON object. Both readers go through one parser that splits on dots and reads the first
 * two or three pieces as signed decimals. init drops the reason for a failure, while initFrom
 * turns it into a decoding error message.
 */
#include "services/common/Versionning.h"

#include <charconv>
#include <vector>

#include <nlohmann/json.hpp>

namespace plexa {

namespace {

enum class VersionFailure { tooFewPieces, major, minor };

// A decimal integer with an optional sign; nothing when the text is anything
// else or does not fit.
std::optional<std::int64_t> versionPiece(std::string_view text)
{
    // A single leading '+' is dropped, but "+-3" is refused. A bare '-' is left for from_chars,
    // which accepts it for a signed type, so "-3" reads as -3.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole piece must be consumed, so "3a" is refused. A value that does not fit in 64 bits
    // also gives nothing.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::expected<Versionning, VersionFailure> parseVersion(std::string_view text)
{
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0; start <= text.size();) {
        const auto dot = text.find('.', start);
        const auto piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Empty pieces are skipped, so "1..2" and ".1.2." both read as 1.2.0.
        if (!piece.empty()) pieces.push_back(piece);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (pieces.size() < 2) return std::unexpected(VersionFailure::tooFewPieces);
    const auto major = versionPiece(pieces[0]);
    if (!major) return std::unexpected(VersionFailure::major);
    const auto minor = versionPiece(pieces[1]);
    if (!minor) return std::unexpected(VersionFailure::minor);
    const auto patch = pieces.size() == 3 ? versionPiece(pieces[2]).value_or(0) : 0;
    return Versionning(*major, *minor, patch);
}

} // namespace

std::optional<Versionning> Versionning::init(std::string_view text)
{
    auto parsed = parseVersion(text);
    if (!parsed) return std::nullopt;
    return *parsed;
}

std::expected<Versionning, DecodingError> Versionning::initFrom(const nlohmann::json& value)
{
    if (!value.is_string()) return std::unexpected(DecodingError::couldNotConvert(value, "String"));
    auto parsed = parseVersion(value.get_ref<const std::string&>());
    if (parsed) return *parsed;
    switch (parsed.error()) {
    case VersionFailure::tooFewPieces:
        return std::unexpected(DecodingError("Version must be X.Y.Z. Not enought number separeted with dot."));
    case VersionFailure::major:
        return std::unexpected(DecodingError("Major version could be converted to Int."));
    case VersionFailure::minor:
        break;
    }
    return std::unexpected(DecodingError("Minor version could be converted to Int."));
}

nlohmann::json Versionning::encode() const
{
    return {{"major", major_}, {"minor", minor_}, {"patch", patch_}};
}

std::string Versionning::stringValue() const
{
    return std::to_string(major_) + "." + std::to_string(minor_) + "." + std::to_string(patch_);
}

} // namespace plexa
