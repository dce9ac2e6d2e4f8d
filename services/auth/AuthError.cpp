/*
 * Maps a platform error type string and its parameters to an AuthError case, and turns each case
 * into alert messages or a description. init compares the type with known strings one by one and
 * wraps any other type, the empty one included, as the server case built by ServerError::init.
 * Missing or mistyped parameters become -1 or empty text. localizedAlertMessages lets a caller's
 * override answer first, then visits the variant with one handler per case.
 */
#include "services/auth/AuthError.h"

#include "services/common/Decoding.h"

namespace plexa {

namespace {

// Gives -1 when params is absent or not an object, or when the key is missing; a value asInt64
// cannot read also gives -1.
std::int64_t integerParameter(const std::optional<nlohmann::json>& params, const char* key)
{
    if (!params || !params->is_object()) return -1;
    auto it = params->find(key);
    if (it == params->end()) return -1;
    // A number past 64 bits is not known, as a missing one, never wrapped
    // around to another.
    return decoding::asInt64(*it).value_or(-1);
}

// Gives empty text when params is absent or not an object, or when the value is missing or not a
// string; numbers are not converted.
std::string textParameter(const std::optional<nlohmann::json>& params, const char* key)
{
    if (!params || !params->is_object()) return {};
    auto it = params->find(key);
    if (it == params->end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// Merges the lambdas into one callable for std::visit; a case without a handler makes the visit
// fail to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

} // namespace

AuthError AuthError::init(std::string_view type, const std::optional<nlohmann::json>& params)
{
    // Matching is on exact text; any type not listed falls through to the server case at the end.
    if (type == "rq:type#bad-credentials-exception") return badCredentials();
    if (type == "rq:type#invalid-password-length-exception") {
        // Each length parameter is read on its own, so a missing one becomes -1 while the others
        // keep their values.
        return invalidPasswordLength(integerParameter(params, "minimumLength"), integerParameter(params, "maximumLength"),
                                     integerParameter(params, "passwordLength"));
    }
    if (type == "rq:type#invalid-password-format-exception") return invalidPasswordFormat(textParameter(params, "format"));
    if (type == "rq:type#invalid-email-exception") return invalidEmail(textParameter(params, "email"));
    // The platform reports an address already taken by either type.
    if (type == "rq:type#not-available-email-exception" || type == "rq:type#validation-exception") {
        return emailNotAvailable(textParameter(params, "email"));
    }
    if (type == "rq:type#account-disabled-exception") return accountDisabled();
    // Unmatched types keep their parameters, which are passed on to ServerError::init.
    return server(ServerError::init(type, params));
}

std::optional<ServerError> AuthError::serverError() const
{
    // Returns a copy of the wrapped error, or none for every other case.
    if (const auto* wrapped = std::get_if<Server>(&value_)) return wrapped->error;
    return std::nullopt;
}

AlertMessages AuthError::localizedAlertMessages(
    const std::function<std::optional<AlertMessages>(const AuthError&)>& override_) const
{
    // The override is consulted only when set; when it returns nullopt, the built-in message for
    // the case is used.
    if (override_)
        if (auto messages = override_(*this)) return *messages;
    return std::visit(
        Overloaded{
            [](const InvalidPasswordLength& e) {
                // Every built-in case leaves the first message empty. For min 8, max 64, actual 5
                // the second is "The password has invalid length ! (Min: 8, max: 64, actual: 5)".
                return AlertMessages{"", "The password has invalid length ! (Min: " + std::to_string(e.min)
                                             + ", max: " + std::to_string(e.max) + ", actual: " + std::to_string(e.actual)
                                             + ")"};
            },
            [](const InvalidPasswordFormat& e) {
                return AlertMessages{"", "The password has invalid format! (Format: " + e.format + ")"};
            },
            [](const EmailNotAvailable& e) { return AlertMessages{"", "Email " + e.email + " already exist!"}; },
            [](const InvalidEmail& e) { return AlertMessages{"", "Email is invalid! (Email: " + e.email + ")"}; },
            [](const Server& e) { return e.error.localizedAlertMessages(); },
            [](const BadCredentials&) { return AlertMessages{"", "Bad credentials"}; },
            [](const WrongPassword&) { return AlertMessages{"", "The password given does not correspond"}; },
            [](const AccountDisabled&) { return AlertMessages{"", "Your account has been disabled"}; },
        },
        value_);
}

std::string AuthError::description() const
{
    // Only the server case nests text: its result is "server(" followed by the wrapped error's
    // description and ")".
    return std::visit(Overloaded{
                          [](const InvalidPasswordLength&) { return std::string("invalidPasswordLength"); },
                          [](const InvalidPasswordFormat&) { return std::string("invalidPasswordFormat"); },
                          [](const EmailNotAvailable&) { return std::string("emailNotAvailable"); },
                          [](const InvalidEmail&) { return std::string("invalidEmail"); },
                          [](const Server& e) { return "server(" + e.error.description() + ")"; },
                          [](const BadCredentials&) { return std::string("badCredentials"); },
                          [](const WrongPassword&) { return std::string("wrongPassword"); },
                          [](const AccountDisabled&) { return std::string("accountDisabled"); },
                      },
                      value_);
}

} // namespace plexa
