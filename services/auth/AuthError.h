/*
 * AuthError holds exactly one of eight cases in a variant. Each case is a small struct with
 * defaulted equality, so whole errors compare by case and contents. Static factories build each
 * case, and init maps platform type strings onto them. Callers test the case with is<Case>() or
 * isServer(status) and reach the wrapped ServerError through serverError().
 */
#pragma once
// The error of everything that signs a user in or changes a user's
// credentials: sign-in, token refresh, registration and password changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "services/common/ServerError.h"

namespace plexa {

class AuthError final : public Error {
public:
    struct InvalidPasswordLength {
        // Each bound stays -1 when init finds the parameter missing or unreadable.
        std::int64_t min = -1;
        std::int64_t max = -1;
        std::int64_t actual = -1;
        friend bool operator==(const InvalidPasswordLength&, const InvalidPasswordLength&) = default;
    };
    struct InvalidPasswordFormat {
        std::string format;
        friend bool operator==(const InvalidPasswordFormat&, const InvalidPasswordFormat&) = default;
    };
    struct EmailNotAvailable {
        std::string email;
        friend bool operator==(const EmailNotAvailable&, const EmailNotAvailable&) = default;
    };
    struct InvalidEmail {
        std::string email;
        friend bool operator==(const InvalidEmail&, const InvalidEmail&) = default;
    };
    struct Server {
        ServerError error;
        friend bool operator==(const Server&, const Server&) = default;
    };
    struct BadCredentials {
        friend bool operator==(const BadCredentials&, const BadCredentials&) = default;
    };
    struct WrongPassword {
        friend bool operator==(const WrongPassword&, const WrongPassword&) = default;
    };
    struct AccountDisabled {
        friend bool operator==(const AccountDisabled&, const AccountDisabled&) = default;
    };
    using Value = std::variant<InvalidPasswordLength, InvalidPasswordFormat, EmailNotAvailable, InvalidEmail, Server,
                               BadCredentials, WrongPassword, AccountDisabled>;

    // Explicit, so a Value never converts to an AuthError implicitly; the factories below are the
    // usual way to build one.
    explicit AuthError(Value value) : value_(std::move(value)) {}

    static AuthError invalidPasswordLength(std::int64_t min, std::int64_t max, std::int64_t actual)
    {
        return AuthError(Value(InvalidPasswordLength{min, max, actual}));
    }
    static AuthError invalidPasswordFormat(std::string format) { return AuthError(Value(InvalidPasswordFormat{std::move(format)})); }
    static AuthError emailNotAvailable(std::string email) { return AuthError(Value(EmailNotAvailable{std::move(email)})); }
    static AuthError invalidEmail(std::string email) { return AuthError(Value(InvalidEmail{std::move(email)})); }
    static AuthError server(ServerError error) { return AuthError(Value(Server{std::move(error)})); }
    // Builds the wrapped ServerError from a status alone.
    static AuthError server(ServerError::ServerErrorStatus status) { return AuthError(Value(Server{ServerError(status)})); }
    static AuthError badCredentials() { return AuthError(Value(BadCredentials{})); }
    static AuthError wrongPassword() { return AuthError(Value(WrongPassword{})); }
    static AuthError accountDisabled() { return AuthError(Value(AccountDisabled{})); }

    // From a platform error type ("rq:type#...") and its parameters; a
    // parameter that is missing or of another kind takes its default.
    static AuthError init(std::string_view type, const std::optional<nlohmann::json>& params = std::nullopt);
    // Always yields the server case; the error is not mapped onto any other case.
    static AuthError init(const ServerError& error) { return server(error); }
    // The wrapped error of `server`; none for every other case.
    std::optional<ServerError> serverError() const;

    const Value& value() const { return value_; }
    template <class Case>
    bool is() const
    {
        // True when the variant holds that struct; Case must be one of the eight alternatives.
        return std::holds_alternative<Case>(value_);
    }
    // Whether this is `server` holding an error of that case.
    bool isServer(ServerError::ServerErrorStatus status) const
    {
        const auto* wrapped = std::get_if<Server>(&value_);
        // False for every case other than server, whatever the status.
        return wrapped && wrapped->error.status() == status;
    }

    // override_ defaults to an empty std::function, which leaves only the built-in messages.
    AlertMessages localizedAlertMessages(
        const std::function<std::optional<AlertMessages>(const AuthError&)>& override_ = nullptr) const;

    // The case's name, and the wrapped error's for `server`.
    std::string description() const override;

    // Equal only when both hold the same case with equal fields; the server case compares its
    // ServerErrors with their own ==.
    friend bool operator==(const AuthError& a, const AuthError& b) { return a.value_ == b.value_; }

private:
    // Set at construction only; no member changes it afterwards.
    Value value_;
};

} // namespace plexa
