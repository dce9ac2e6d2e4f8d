/*
 * Checks AuthError against tables: how a server's error type and optional parameters pick a case,
 * how a ServerError is wrapped and read back, and which alert pair each case gives with and
 * without an override. Each table row is checked in a loop, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include "services/auth/AuthError.h"

namespace plexa {
namespace {

using Status = ServerError::ServerErrorStatus;
using json = nlohmann::json;

TEST(AuthErrorTest, FromServerTypes)
{
    // The rows set the rules: a length that is absent, a string, or written as a float like 1e3
    // becomes -1 while the others are kept; a format or email that is absent or not a string
    // becomes empty; a validation type carrying an email maps to emailNotAvailable; types match
    // case-sensitively, so a capitalised one falls to an unknown server error.
    const std::vector<std::tuple<std::string, std::optional<json>, AuthError>> table = {
        {"rq:type#bad-credentials-exception", std::nullopt, AuthError::badCredentials()},
        {"rq:type#invalid-password-length-exception",
         json{{"minimumLength", 8}, {"maximumLength", 20}, {"passwordLength", 3}},
         AuthError::invalidPasswordLength(8, 20, 3)},
        {"rq:type#invalid-password-length-exception", json{{"minimumLength", 8}},
         AuthError::invalidPasswordLength(8, -1, -1)},
        {"rq:type#invalid-password-length-exception", std::nullopt, AuthError::invalidPasswordLength(-1, -1, -1)},
        {"rq:type#invalid-password-length-exception", json{{"minimumLength", "8"}},
         AuthError::invalidPasswordLength(-1, -1, -1)},
        // A length past what the error holds is not known, never wrapped
        // around to another number; the largest it holds is kept.
        {"rq:type#invalid-password-length-exception",
         json::parse(R"({"minimumLength": 18446744073709551615, "maximumLength": 9223372036854775808,)"
                     R"( "passwordLength": 18446744073709551614})"),
         AuthError::invalidPasswordLength(-1, -1, -1)},
        {"rq:type#invalid-password-length-exception",
         json::parse(R"({"minimumLength": 8, "maximumLength": 9223372036854775807, "passwordLength": 1e3})"),
         AuthError::invalidPasswordLength(8, INT64_MAX, -1)},
        {"rq:type#invalid-password-format-exception", json{{"format", "[a-z]+"}},
         AuthError::invalidPasswordFormat("[a-z]+")},
        {"rq:type#invalid-password-format-exception", std::nullopt, AuthError::invalidPasswordFormat("")},
        {"rq:type#invalid-email-exception", json{{"email", "a@b"}}, AuthError::invalidEmail("a@b")},
        {"rq:type#invalid-email-exception", json{{"email", 42}}, AuthError::invalidEmail("")},
        {"rq:type#not-available-email-exception", json{{"email", "a@b.c"}}, AuthError::emailNotAvailable("a@b.c")},
        {"rq:type#validation-exception", json{{"email", "taken@b.c"}}, AuthError::emailNotAvailable("taken@b.c")},
        {"rq:type#account-disabled-exception", json::object(), AuthError::accountDisabled()},
        {"rq:type#access-denied-exception", std::nullopt, AuthError::server(Status::unauthorized)},
        {"rq:type#internal-error-exception", std::nullopt, AuthError::server(Status::internalServerError)},
        {"rq:type#Bad-Credentials-Exception", std::nullopt, AuthError::server(Status::unknown)},
    };
    for (const auto& [type, params, expected] : table) {
        // On failure the message names the type and the parameters' JSON, or "-" when none were
        // given.
        EXPECT_EQ(AuthError::init(type, params), expected) << type << " " << (params ? params->dump() : "-");
    }
    // The quota case is checked only by the status its server error carries, not by equality with
    // a built AuthError.
    auto quota = AuthError::init("rq:type#exceeded-quotas-exception",
                                 json{{"quotaType", "things"}, {"quotaRemaining", 0}, {"quotaLimit", 10}});
    ASSERT_TRUE(quota.serverError());
    EXPECT_EQ(quota.serverError()->status(), Status::quotaExceeded);
}

TEST(AuthErrorTest, WrapsServerErrors)
{
    // A ServerError passed to init becomes the server case unchanged, and serverError() hands the
    // same error back; cases built from the user's input give nullopt.
    const ServerError error(Status::timedOut);
    EXPECT_EQ(AuthError::init(error), AuthError::server(error));
    EXPECT_EQ(AuthError::init(error).serverError(), error);
    EXPECT_EQ(AuthError::badCredentials().serverError(), std::nullopt);
    EXPECT_EQ(AuthError::invalidEmail("x").serverError(), std::nullopt);
}

TEST(AuthErrorTest, AlertMessages)
{
    // Every non-server case has an empty first string; the server case must give exactly its
    // ServerError's own localized pair.
    const std::vector<std::pair<AuthError, AlertMessages>> table = {
        {AuthError::invalidPasswordLength(8, 20, 3),
         {"", "The password has invalid length ! (Min: 8, max: 20, actual: 3)"}},
        {AuthError::invalidPasswordFormat("[0-9]"), {"", "The password has invalid format! (Format: [0-9])"}},
        {AuthError::emailNotAvailable("a@b.c"), {"", "Email a@b.c already exist!"}},
        {AuthError::invalidEmail("a@"), {"", "Email is invalid! (Email: a@)"}},
        {AuthError::badCredentials(), {"", "Bad credentials"}},
        {AuthError::wrongPassword(), {"", "The password given does not correspond"}},
        {AuthError::accountDisabled(), {"", "Your account has been disabled"}},
        {AuthError::server(Status::sessionExpired), ServerError(Status::sessionExpired).localizedAlertMessages()},
    };
    for (const auto& [error, expected] : table) {
        // On failure the error's description names which row broke.
        EXPECT_EQ(error.localizedAlertMessages(), expected) << error.description();
        // An override that gives nothing leaves the built-in pair.
        EXPECT_EQ(error.localizedAlertMessages([](const AuthError&) { return std::optional<AlertMessages>(); }), expected);
        // One that gives a pair wins for every case.
        EXPECT_EQ(error.localizedAlertMessages(
                      [](const AuthError&) { return std::optional<AlertMessages>(AlertMessages{"T", "M"}); }),
                  (AlertMessages{"T", "M"}));
    }
}

} // namespace
} // namespace plexa
