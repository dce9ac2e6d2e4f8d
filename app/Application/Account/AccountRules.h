#pragma once
// The decisions of the account screens, as plain functions: which tenant a
// sign-in or a password recovery goes to, whether a tenant word is
// acceptable, what the keychain keeps of it, where the terms and privacy
// words lie in the terms message, which change-password check fails first,
// and where the keyboard moves the layout.

#include "Application/Account/ProfilType.h"
#include "platform/ui/Keyboard.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {
struct Notification;
}

namespace halvane {

// The tenant of public sign-ins and of a business sign-in without a name.
inline constexpr std::string_view kPublicTenant = "manager";
// The customer's own tenant.
inline constexpr std::string_view kCustomerTenant = "halvane";
// The keychain item that remembers the last business name.
inline constexpr std::string_view kLastTenantNameKey = "last_tenant_name";

// Business mode with a non-empty name: that name exactly; else "manager".
std::string chooseTenant(ProfilType type, const std::optional<std::string>& businessName);

// A plain host label: ASCII letters and digits, hyphens inside only.
bool isAcceptableTenant(std::string_view tenant);

enum class TenantRecord { remove, store };
// "manager" (exactly) removes the remembered name; anything else is stored.
TenantRecord tenantRecord(std::string_view tenant);
// Applies tenantRecord to the standard keychain.
void recordTenant(std::string_view tenant);
// The remembered business name, if any.
std::optional<std::string> rememberedTenant();

// Where the lower-cased terms and privacy words first occur in the message
// (code points, case-sensitive); none when either is missing.
struct TermsRanges {
  platform::TextRange terms;
  platform::TextRange privacy;
  friend bool operator==(const TermsRanges&, const TermsRanges&) = default;
};
std::optional<TermsRanges> termsRanges(std::string_view message, std::string_view termsWord, std::string_view privacyWord);

// The first failing check of a password change: the field at fault and the
// message key of its alert.
enum class PasswordField { old, new_, confirmation };
struct PasswordCheckFailure {
  PasswordField field;
  std::string_view messageKey;
  friend bool operator==(const PasswordCheckFailure&, const PasswordCheckFailure&) = default;
};
std::optional<PasswordCheckFailure> firstFailingPasswordCheck(std::string_view oldPassword, std::string_view newPassword,
                                                              std::string_view confirmation);

// Constants of the two layout constraints the keyboard moves.
struct KeyboardLayout {
  double bottom = 0;
  double top = 0;
  friend bool operator==(const KeyboardLayout&, const KeyboardLayout&) = default;
};
inline constexpr double kStatusBarHeight = 20;
inline constexpr double kDefaultTopOffset = 64;
// Keyboard up: the bottom takes its height, the top `topOffset` less the
// header's height.
KeyboardLayout keyboardShownLayout(double keyboardHeight, double headerHeight, double topOffset = kDefaultTopOffset);
// Keyboard down.
KeyboardLayout keyboardHiddenLayout();
// The sign-in screen's top offset: the navigation bar's height (64 without
// a navigation bar) plus the status bar's.
double signInTopOffset(std::optional<double> navigationBarHeight, double statusBarHeight = kStatusBarHeight);
// The keyboard's end frame carried by a keyboard notification, if any.
std::optional<platform::Rect> keyboardEndFrame(const platform::Notification& notification);

}  // namespace halvane
