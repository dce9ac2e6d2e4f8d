/*
 * Implements the alert texts. Each accessor holds one function-local static closure that branches
 * on the error's status, kind or variant, and returns a title and message looked up in the main
 * bundle. Errors that wrap a server error defer to serverErrorTexts. Anything unmatched gets
 * fallbackTexts, so every case yields a pair. changePasswordErrorTexts overrides only bad
 * credentials and hands every other case to authErrorTexts.
 */
#include "modules/common/ErrorTexts.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringFormat.h"
#include "services/auth/AuthError.h"
#include "services/common/StoreError.h"
#include "services/scan/ScenarioError.h"
#include "services/thing/ThingError.h"

#include <string>
#include <vector>

namespace halvane {

using plexa::AlertMessages;
using plexa::AuthError;
using plexa::ServerError;
using Status = plexa::ServerError::ServerErrorStatus;

// The bundle is asked on every call; nothing is cached here.
std::string localized(std::string_view key) { return platform::Bundle::main()->localizedString(key); }

namespace {

// The looked-up format filled with `arguments`, each passed as a text: the
// arguments are data and never read as directives.
std::string localizedFormat(std::string_view key, std::vector<std::string> arguments) {
  std::vector<platform::FormatArgument> values(arguments.begin(), arguments.end());
  return platform::formatString(localized(key), values);
}

AlertMessages keys(std::string_view title, std::string_view message) { return {localized(title), localized(message)}; }

// The pair of a case without texts of its own.
AlertMessages fallbackTexts(const plexa::Error& error) {
  // The error's description is the one argument, so an unmapped case still says what failed.
  return {localized("ERROR_UNKNOWN_TITLE"), localizedFormat("ERROR_UNKNOWN_MESSAGE", {error.description()})};
}

}  // namespace

const ErrorTexts<ServerError>& serverErrorTexts() {
  static const ErrorTexts<ServerError> texts = [](const ServerError& error) {
    // Both connection failures share one title and differ only in the message; every other status
    // goes to the fallback through default.
    switch (error.status()) {
      case Status::unauthorized: return keys("ERROR_UNAUTHORIZED_TITLE", "ERROR_UNAUTHORIZED_MESSAGE");
      case Status::sessionExpired: return keys("ERROR_SESSION_EXPIRED_TITLE", "ERROR_SESSION_EXPIRED_MESSAGE");
      case Status::noConnection: return keys("ERROR_CONNECTION_TITLE", "ERROR_NO_CONNECTION_MESSAGE");
      case Status::timedOut: return keys("ERROR_CONNECTION_TITLE", "ERROR_CONNECTION_TIMEOUT_MESSAGE");
      default: return fallbackTexts(error);
    }
  };
  return texts;
}

const ErrorTexts<plexa::StoreError>& storeErrorTexts() {
  static const ErrorTexts<plexa::StoreError> texts = [](const plexa::StoreError& error) {
    using Kind = plexa::StoreError::Kind;
    switch (error.kind()) {
      case Kind::resourceNotFound:
        // The store error's text is the message's only argument.
        return AlertMessages{localized("ERROR_STORE_RESOURCE_NOT_FOUND_TITLE"),
                             localizedFormat("ERROR_STORE_RESOURCE_NOT_FOUND_MESSAGE", {error.text()})};
      // The server kind is expected to carry a server error, which is dereferenced and handed to
      // the shared server texts.
      case Kind::server: return serverErrorTexts()(*error.serverError());
      default: return fallbackTexts(error);
    }
  };
  return texts;
}

const ErrorTexts<AuthError>& authErrorTexts() {
  static const ErrorTexts<AuthError> texts = [](const AuthError& error) {
    if (const auto* length = std::get_if<AuthError::InvalidPasswordLength>(&error.value())) {
      // A bound the answer did not give (or gave past 64 bits) is shown as
      // no number at all: the password's format is said to be refused.
      if (length->min < 0 || length->max < 0) return keys("ERROR_TITLE", "ERROR_PASSWORD_FORMAT_INVALID_MESSAGE");
      // For example, min 8 and max 64 pass the arguments "8" and "64", in that order, to the
      // length message.
      return AlertMessages{localized("ERROR_TITLE"),
                           localizedFormat("ERROR_PASSWORD_LENGTH_INVALID_MESSAGE",
                                           {std::to_string(length->min), std::to_string(length->max)})};
    }
    if (error.is<AuthError::InvalidPasswordFormat>()) return keys("ERROR_TITLE", "ERROR_PASSWORD_FORMAT_INVALID_MESSAGE");
    // These checks come before the generic server case below, so an untrusted certificate or a
    // not-found status reads as a wrong tenant, and unauthorized reads as bad credentials, instead
    // of getting the server texts.
    if (error.isServer(Status::sslUntrusted) || error.isServer(Status::notFound))
      return keys("ERROR_AUTHENTICATE_TITLE", "ERROR_INCORRECT_TENANT_MESSAGE");
    if (error.isServer(Status::unauthorized)) return keys("ERROR_AUTHENTICATE_TITLE", "ERROR_BAD_CREDENTIAL_MESSAGE");
    if (const auto* server = std::get_if<AuthError::Server>(&error.value())) return serverErrorTexts()(server->error);
    // This variant and a server unauthorized status lead to the same texts.
    if (error.is<AuthError::BadCredentials>()) return keys("ERROR_AUTHENTICATE_TITLE", "ERROR_BAD_CREDENTIAL_MESSAGE");
    if (error.is<AuthError::AccountDisabled>()) return keys("ERROR_ACCOUNT_DISABLED_TITLE", "ERROR_ACCOUNT_DISABLED_MESSAGE");
    return fallbackTexts(error);
  };
  return texts;
}

const ErrorTexts<AuthError>& changePasswordErrorTexts() {
  static const ErrorTexts<AuthError> texts = [](const AuthError& error) {
    // Checked first so the change-password screen says the old password was wrong. A server
    // unauthorized status is not caught here and still reads as bad credentials through
    // authErrorTexts.
    if (error.is<AuthError::BadCredentials>()) return keys("ERROR_TITLE", "CHANGEPASSWORD_WRONG_OLD");
    return authErrorTexts()(error);
  };
  return texts;
}

const ErrorTexts<plexa::ThingError>& thingErrorTexts() {
  static const ErrorTexts<plexa::ThingError> texts = [](const plexa::ThingError& error) {
    // Only a duplicate unique id has texts of its own. Every other kind goes to the server texts,
    // so its serverError() is expected to be set.
    if (error.kind() == plexa::ThingError::Kind::duplicateUniqueId)
      return keys("THING_ATTRIBUTE_UNIQUE_ID_DUPLICATE_TITLE", "THING_ATTRIBUTE_UNIQUE_ID_DUPLICATE_MESSAGE");
    return serverErrorTexts()(*error.serverError());
  };
  return texts;
}

const ErrorTexts<plexa::ScenarioError>& scenarioErrorTexts() {
  static const ErrorTexts<plexa::ScenarioError> texts = [](const plexa::ScenarioError& error) {
    // A scenario error without a server error gets the fallback pair.
    if (auto server = error.serverError()) return serverErrorTexts()(*server);
    return fallbackTexts(error);
  };
  return texts;
}

}  // namespace halvane
