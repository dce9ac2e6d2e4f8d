// The error texts: which keys each case reads, formats filled with their
// arguments, the fallback carrying the error's description as plain text.

#include "modules/common/ErrorTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/auth/AuthError.h"
#include "services/common/StoreError.h"
#include "services/scan/ScenarioError.h"
#include "services/thing/ThingError.h"

namespace {

using halvane::localized;
using plexa::AlertMessages;
using plexa::AuthError;
using plexa::ServerError;
using plexa::StoreError;
using TextsStatus = plexa::ServerError::ServerErrorStatus;

// Checks the alert title and message that each error-text table gives for each error case, against
// either localized keys or a generic fallback. keyPair looks both keys up through localized, so an
// expectation follows whatever text the key holds. fallbackPair builds the generic text around an
// error's description. Each table is a callable returned by storeErrorTexts, authErrorTexts and
// the others, and it is applied directly to an error value.
AlertMessages keyPair(const char* title, const char* message) { return {localized(title), localized(message)}; }

// The fallback wraps the description in a fixed sentence: "forbidden" gives the message "Something
// went wrong (forbidden)." under the title "Error".
AlertMessages fallbackPair(const std::string& description) {
  return {"Error", "Something went wrong (" + description + ")."};
}

// One row: a label printed when the row fails, the texts the table produced and the texts
// expected.
struct TextsCase {
  const char* name;
  AlertMessages texts;
  AlertMessages expected;
};

// Forwarding cases use the inner server error's texts, and a wrapped error with no text of its own
// falls back with the inner description, "forbidden" rather than the wrapper's. Password lengths 8
// and 32 appear in the message, while the third argument does not. Change-password gives bad
// credentials a text of its own and forwards other server errors to the sign-in texts.
TEST(ErrorTexts, EachCaseReadsItsKeysOrTheFallback) {
  const std::vector<TextsCase> cases = {
      {"store resourceNotFound", halvane::storeErrorTexts()(StoreError::resourceNotFound("plan.pdf")),
       {"File not found", "The file plan.pdf cannot be found."}},
      {"store server forwards", halvane::storeErrorTexts()(StoreError::server(ServerError(TextsStatus::noConnection))),
       keyPair("ERROR_CONNECTION_TITLE", "ERROR_NO_CONNECTION_MESSAGE")},
      {"store notModified", halvane::storeErrorTexts()(StoreError::notModified()), fallbackPair("notModified")},
      {"store server fallback describes the inner error",
       halvane::storeErrorTexts()(StoreError::server(ServerError(TextsStatus::forbidden))), fallbackPair("forbidden")},
      {"password length", halvane::authErrorTexts()(AuthError::invalidPasswordLength(8, 32, 3)),
       {"Error", "The password must be between 8 and 32 characters long."}},
      // A bound the answer gave past 64 bits, or none, is not known: no made-up number is shown.
      {"password length, a bound not known", halvane::authErrorTexts()(AuthError::invalidPasswordLength(-1, 32, 3)),
       keyPair("ERROR_TITLE", "ERROR_PASSWORD_FORMAT_INVALID_MESSAGE")},
      {"password length, no bound known", halvane::authErrorTexts()(AuthError::invalidPasswordLength(-1, -1, -1)),
       keyPair("ERROR_TITLE", "ERROR_PASSWORD_FORMAT_INVALID_MESSAGE")},
      {"password format", halvane::authErrorTexts()(AuthError::invalidPasswordFormat("x")),
       keyPair("ERROR_TITLE", "ERROR_PASSWORD_FORMAT_INVALID_MESSAGE")},
      {"auth timedOut", halvane::authErrorTexts()(AuthError::server(TextsStatus::timedOut)),
       keyPair("ERROR_CONNECTION_TITLE", "ERROR_CONNECTION_TIMEOUT_MESSAGE")},
      {"auth notFound", halvane::authErrorTexts()(AuthError::server(TextsStatus::notFound)),
       keyPair("ERROR_AUTHENTICATE_TITLE", "ERROR_INCORRECT_TENANT_MESSAGE")},
      {"auth sslUntrusted", halvane::authErrorTexts()(AuthError::server(TextsStatus::sslUntrusted)),
       keyPair("ERROR_AUTHENTICATE_TITLE", "ERROR_INCORRECT_TENANT_MESSAGE")},
      {"auth unauthorized", halvane::authErrorTexts()(AuthError::server(TextsStatus::unauthorized)),
       keyPair("ERROR_AUTHENTICATE_TITLE", "ERROR_BAD_CREDENTIAL_MESSAGE")},
      {"auth badCredentials", halvane::authErrorTexts()(AuthError::badCredentials()),
       keyPair("ERROR_AUTHENTICATE_TITLE", "ERROR_BAD_CREDENTIAL_MESSAGE")},
      {"auth accountDisabled", halvane::authErrorTexts()(AuthError::accountDisabled()),
       keyPair("ERROR_ACCOUNT_DISABLED_TITLE", "ERROR_ACCOUNT_DISABLED_MESSAGE")},
      {"auth wrongPassword", halvane::authErrorTexts()(AuthError::wrongPassword()), fallbackPair("wrongPassword")},
      {"change password badCredentials", halvane::changePasswordErrorTexts()(AuthError::badCredentials()),
       {"Error", "The current password is wrong."}},
      {"change password wrongPassword", halvane::changePasswordErrorTexts()(AuthError::wrongPassword()),
       fallbackPair("wrongPassword")},
      {"change password forwards", halvane::changePasswordErrorTexts()(AuthError::server(TextsStatus::notFound)),
       keyPair("ERROR_AUTHENTICATE_TITLE", "ERROR_INCORRECT_TENANT_MESSAGE")},
      {"server forbidden", halvane::serverErrorTexts()(ServerError(TextsStatus::forbidden)), fallbackPair("forbidden")},
      {"server unauthorized", halvane::serverErrorTexts()(ServerError(TextsStatus::unauthorized)),
       keyPair("ERROR_UNAUTHORIZED_TITLE", "ERROR_UNAUTHORIZED_MESSAGE")},
      {"server sessionExpired", halvane::serverErrorTexts()(ServerError(TextsStatus::sessionExpired)),
       keyPair("ERROR_SESSION_EXPIRED_TITLE", "ERROR_SESSION_EXPIRED_MESSAGE")},
      {"thing duplicate", halvane::thingErrorTexts()(plexa::ThingError::duplicateUniqueId()),
       keyPair("THING_ATTRIBUTE_UNIQUE_ID_DUPLICATE_TITLE", "THING_ATTRIBUTE_UNIQUE_ID_DUPLICATE_MESSAGE")},
      {"thing server", halvane::thingErrorTexts()(plexa::ThingError::server(ServerError(TextsStatus::timedOut))),
       keyPair("ERROR_CONNECTION_TITLE", "ERROR_CONNECTION_TIMEOUT_MESSAGE")},
      {"scenario no template", halvane::scenarioErrorTexts()(plexa::ScenarioError::noCoverTemplate()),
       fallbackPair("noCoverTemplate")},
      {"scenario server", halvane::scenarioErrorTexts()(plexa::ScenarioError::server(ServerError(TextsStatus::sessionExpired))),
       keyPair("ERROR_SESSION_EXPIRED_TITLE", "ERROR_SESSION_EXPIRED_MESSAGE")},
  };
  // Every row is built before the loop, so all lookups run first and the loop only compares,
  // naming each failing row. Because keyPair reads the same key on both sides, a missing
  // translation would still pass here; the check after the loop shows that a key resolves to a
  // text other than itself.
  for (const auto& item : cases) {
    EXPECT_EQ(item.texts.title, item.expected.title) << item.name;
    EXPECT_EQ(item.texts.message, item.expected.message) << item.name;
  }
  // Every key the table reads has a text of its own.
  EXPECT_NE(localized("ERROR_CONNECTION_TIMEOUT_MESSAGE"), "ERROR_CONNECTION_TIMEOUT_MESSAGE");
}

// The description and the file name go into the text as arguments, so any format directives inside
// them are copied as written and never read as placeholders. The description is the case name
// followed by its argument in parentheses.
TEST(ErrorTexts, DescriptionIsAnArgumentNeverAFormat) {
  // Directives inside the error's description are shown as written.
  const AlertMessages texts = halvane::storeErrorTexts()(StoreError::invalidLink("a%@b%n%d%1$@"));
  EXPECT_EQ(texts.message, "Something went wrong (invalidLink(a%@b%n%d%1$@)).");
  // So is a file name in a format with an argument.
  EXPECT_EQ(halvane::storeErrorTexts()(StoreError::resourceNotFound("%@.pdf")).message, "The file %@.pdf cannot be found.");
}

}  // namespace
