#pragma once
// The identity server's token messages: the form posted to the token and
// logout endpoints, and its JSON answers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "services/common/Error.h"

namespace plexa {

// The token form (OAuth 2.0 field names). `clientId` is always sent; each
// other field only when present.
struct TokenBody {
    std::string clientId;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> grantType;
    std::optional<std::string> refreshToken;
    std::optional<std::string> scope;

    // Sign-in: user name, password, grant "password", scope "roles labels".
    static TokenBody signIn(std::string clientId, std::string username, std::string password);
    // Refresh: grant "refresh_token" and the stored refresh token.
    static TokenBody refresh(std::string clientId, std::string refreshToken);
    // Sign-out: the stored refresh token only.
    static TokenBody signOut(std::string clientId, std::string refreshToken);

    // The present fields under their wire keys.
    nlohmann::json toJSON() const;
    // "client_id" is required, the others optional.
    static std::expected<TokenBody, DecodingError> fromJSON(const nlohmann::json& json);

    // The body of an application/x-www-form-urlencoded post: one key=value
    // pair per present field, keys and values percent-encoded (everything
    // but letters, digits and "-._~"; a space is "%20").
    std::string formEncoded() const;

    friend bool operator==(const TokenBody&, const TokenBody&) = default;
};

// The success answer of the token endpoint; every key is required.
struct TokenResponse {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
    std::int64_t refreshExpiresIn = 0;

    nlohmann::json toJSON() const;
    static std::expected<TokenResponse, DecodingError> fromJSON(const nlohmann::json& json);

    friend bool operator==(const TokenResponse&, const TokenResponse&) = default;
};

// The error answer of the identity server; both keys are required.
struct TokenResponseError {
    std::string error;
    std::string errorDescription;

    nlohmann::json toJSON() const;
    static std::expected<TokenResponseError, DecodingError> fromJSON(const nlohmann::json& json);

    // Whether a refresh failed because the session is over: the description
    // is exactly "Session not active" or "Refresh token expired".
    bool meansSessionExpired() const;

    friend bool operator==(const TokenResponseError&, const TokenResponseError&) = default;
};

} // namespace plexa
