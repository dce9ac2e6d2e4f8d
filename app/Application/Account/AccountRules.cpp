/*
 * Implements the account decisions as free functions. Only recordTenant and rememberedTenant touch
 * state, namely the standard keychain's item for the last tenant name.
 */
#include "Application/Account/AccountRules.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/TextCase.h"
#include "platform/security/Keychain.h"
#include "platform/ui/TextField.h"
#include "services/common/Keychain.h"

#include <any>

namespace halvane {

std::string chooseTenant(ProfilType type, const std::optional<std::string>& businessName) {
  // A missing or empty business name falls back to the public tenant, so (business, "") and every
  // public-mode call both give "manager".
  if (type == ProfilType::business && businessName && !businessName->empty()) return *businessName;
  return std::string(kPublicTenant);
}

bool isAcceptableTenant(std::string_view tenant) {
  // The pattern is compiled once, and if compiling fails every tenant is refused. For example "a"
  // and "a-1" pass, while "-a", "a-" and "" fail.
  static const auto pattern = platform::RegularExpression::make("^(([a-zA-Z0-9]|[a-zA-Z0-9][a-zA-Z0-9\\-]*[a-zA-Z0-9]))$");
  return pattern && pattern->matches(tenant);
}

TenantRecord tenantRecord(std::string_view tenant) {
  return tenant == kPublicTenant ? TenantRecord::remove : TenantRecord::store;
}

void recordTenant(std::string_view tenant) {
  auto keychain = plexa::standardKeychain();
  // The keychain results are ignored, so callers never learn of a failure.
  if (tenantRecord(tenant) == TenantRecord::remove) (void)keychain->remove(kLastTenantNameKey);
  else (void)keychain->set(kLastTenantNameKey, tenant, platform::Accessibility::whenUnlocked);
}

// Only a hint for the sign-in form: one that cannot be read now is not offered.
std::optional<std::string> rememberedTenant() {
  auto tenant = plexa::standardKeychain()->string(kLastTenantNameKey);
  return tenant ? std::move(*tenant) : std::nullopt;
}

namespace {

std::optional<platform::TextRange> firstWordRange(std::string_view message, std::string_view word) {
  // An empty word would match at offset 0, so it counts as missing.
  if (word.empty()) return std::nullopt;
  const auto at = message.find(word);
  if (at == std::string_view::npos) return std::nullopt;
  // find gives a byte offset, which is converted here to code points: in "Read the terms", "terms"
  // starts at byte 9 and yields range {9, 5}.
  return platform::TextRange{platform::codePointCount(std::string(message.substr(0, at))),
                             platform::codePointCount(std::string(word))};
}

}  // namespace

std::optional<TermsRanges> termsRanges(std::string_view message, std::string_view termsWord, std::string_view privacyWord) {
  // Only the words are lower-cased, not the message, so a capitalised occurrence in the message is
  // not found.
  const auto terms = firstWordRange(message, platform::lowercased(termsWord));
  const auto privacy = firstWordRange(message, platform::lowercased(privacyWord));
  if (!terms || !privacy) return std::nullopt;
  return TermsRanges{*terms, *privacy};
}

std::optional<PasswordCheckFailure> firstFailingPasswordCheck(std::string_view oldPassword, std::string_view newPassword,
                                                              std::string_view confirmation) {
  // Checks run in this order, so all-empty input blames the old field.
  if (oldPassword.empty()) return PasswordCheckFailure{PasswordField::old, "CHANGEPASSWORD_EMPTY_OLD"};
  if (newPassword.empty()) return PasswordCheckFailure{PasswordField::new_, "CHANGEPASSWORD_EMPTY_NEW"};
  if (confirmation != newPassword) return PasswordCheckFailure{PasswordField::confirmation, "CHANGEPASSWORD_WRONG_CONFIRMATION"};
  return std::nullopt;
}

KeyboardLayout keyboardShownLayout(double keyboardHeight, double headerHeight, double topOffset) {
  // With a 180 header and the default offset 64, top becomes -116, moving the panel up by 116
  // points.
  return {keyboardHeight, topOffset - headerHeight};
}

// 100 and 0 are the constants makeAccountLayout starts with.
KeyboardLayout keyboardHiddenLayout() { return {100, 0}; }

double signInTopOffset(std::optional<double> navigationBarHeight, double statusBarHeight) {
  // With no navigation bar and the default status bar: 64 + 20 = 84.
  return navigationBarHeight.value_or(kDefaultTopOffset) + statusBarHeight;
}

std::optional<platform::Rect> keyboardEndFrame(const platform::Notification& notification) {
  const auto found = notification.userInfo.find(platform::Keyboard::frameEndUserInfoKey);
  if (found == notification.userInfo.end()) return std::nullopt;
  // A frame entry holding another type counts as absent.
  if (const auto* frame = std::any_cast<platform::Rect>(&found->second)) return *frame;
  return std::nullopt;
}

}  // namespace halvane
