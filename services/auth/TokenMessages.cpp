/*
 * Builds and reads the identity server's token messages: factories fill a TokenBody for sign-in,
 * refresh or sign-out, and one table of optional fields drives its JSON encoding, its decoding and
 * its form body alike, keeping the three in step. The answers decode by requiring every key and
 * stopping at the first failure.
 */
#include "services/auth/TokenMessages.h"

#include <array>
#include <utility>

#include "services/common/Decoding.h"

namespace plexa {
namespace {

constexpr std::string_view clientIdKey = "client_id";

// The optional fields with their wire keys, in order.
constexpr std::array<std::pair<std::string_view, std::optional<std::string> TokenBody::*>, 5> optionalFields = {{
    {"username", &TokenBody::username},
    {"password", &TokenBody::password},
    {"grant_type", &TokenBody::grantType},
    {"refresh_token", &TokenBody::refreshToken},
    {"scope", &TokenBody::scope},
}};

// Each byte outside A-Z, a-z, 0-9 and -._~ becomes % and two uppercase hex digits: '+' (0x2B)
// gives %2B and a space %20. UTF-8 text is encoded byte by byte. The cast to unsigned char keeps
// bytes above 127 from shifting to a negative index.
void percentEncode(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
                                || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
                                || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
}

// The separator goes before every pair but the first, judged by an empty output; client_id is
// always appended first, so a body never starts with '&'.
void appendPair(std::string& out, std::string_view key, std::string_view value)
{
    if (!out.empty())
        out += '&';
    percentEncode(out, key);
    out += '=';
    percentEncode(out, value);
}

} // namespace

TokenBody TokenBody::signIn(std::string clientId, std::string username, std::string password)
{
    // Aggregate order follows the declaration: client id, username, password, grant type, refresh
    // token, scope.
    return {std::move(clientId), std::move(username), std::move(password), "password", std::nullopt, "roles labels"};
}

TokenBody TokenBody::refresh(std::string clientId, std::string refreshToken)
{
    return {std::move(clientId), std::nullopt, std::nullopt, "refresh_token", std::move(refreshToken), std::nullopt};
}

TokenBody TokenBody::signOut(std::string clientId, std::string refreshToken)
{
    // No grant type, so the form carries only client_id and refresh_token.
    return {std::move(clientId), std::nullopt, std::nullopt, std::nullopt, std::move(refreshToken), std::nullopt};
}

nlohmann::json TokenBody::toJSON() const
{
    nlohmann::json json = {{clientIdKey, clientId}};
    for (const auto& [key, field] : optionalFields)
        if (const auto& value = this->*field)
            json[std::string(key)] = *value;
    return json;
}

std::expected<TokenBody, DecodingError> TokenBody::fromJSON(const nlohmann::json& json)
{
    auto clientId = decoding::string(json, clientIdKey);
    if (!clientId)
        return std::unexpected(clientId.error());
    // The optional fields start empty and the loop fills them; an optional field that fails to
    // decode ends the whole decode with its error.
    TokenBody body{std::move(*clientId), {}, {}, {}, {}, {}};
    for (const auto& [key, field] : optionalFields) {
        auto value = decoding::optionalString(json, key);
        if (!value)
            return std::unexpected(value.error());
        body.*field = std::move(*value);
    }
    return body;
}

// For example, signOut("app", "a b") encodes as client_id=app&refresh_token=a%20b.
std::string TokenBody::formEncoded() const
{
    std::string form;
    appendPair(form, clientIdKey, clientId);
    for (const auto& [key, field] : optionalFields)
        if (const auto& value = this->*field)
            appendPair(form, key, *value);
    return form;
}

nlohmann::json TokenResponse::toJSON() const
{
    return {{"access_token", accessToken},
            {"refresh_token", refreshToken},
            {"expires_in", expiresIn},
            {"refresh_expires_in", refreshExpiresIn}};
}

std::expected<TokenResponse, DecodingError> TokenResponse::fromJSON(const nlohmann::json& json)
{
    auto accessToken = decoding::string(json, "access_token");
    if (!accessToken)
        return std::unexpected(accessToken.error());
    auto refreshToken = decoding::string(json, "refresh_token");
    if (!refreshToken)
        return std::unexpected(refreshToken.error());
    const auto expiresIn = decoding::int64(json, "expires_in");
    if (!expiresIn)
        return std::unexpected(expiresIn.error());
    const auto refreshExpiresIn = decoding::int64(json, "refresh_expires_in");
    if (!refreshExpiresIn)
        return std::unexpected(refreshExpiresIn.error());
    return TokenResponse{std::move(*accessToken), std::move(*refreshToken), *expiresIn, *refreshExpiresIn};
}

nlohmann::json TokenResponseError::toJSON() const
{
    return {{"error", error}, {"error_description", errorDescription}};
}

std::expected<TokenResponseError, DecodingError> TokenResponseError::fromJSON(const nlohmann::json& json)
{
    auto error = decoding::string(json, "error");
    if (!error)
        return std::unexpected(error.error());
    auto description = decoding::string(json, "error_description");
    if (!description)
        return std::unexpected(description.error());
    return TokenResponseError{std::move(*error), std::move(*description)};
}

bool TokenResponseError::meansSessionExpired() const
{
    // Exact, case-sensitive comparison of the description alone; the error code is not consulted.
    return errorDescription == "Session not active" || errorDescription == "Refresh token expired";
}

} // namespace plexa
