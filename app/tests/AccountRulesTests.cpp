/*
 * Checks the account rules as pure functions over tables of cases: the tenant chosen for a profile
 * mode and whether that name is acceptable, whether a tenant is stored in or removed from the
 * keychain, where the terms and privacy words sit in a consent message, which password-change
 * check fails first, and the keyboard offsets. Each case streams its input into the failure
 * message, so a failing row names itself. Only the keychain test shares state between cases, and
 * there the rows run in order against one remembered value.
 */
#include "Application/Account/AccountRules.h"

#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/ScreenFixture.h"

namespace {

using halvane::ProfilType;

// In public mode the chosen tenant is "manager" whatever the business name. In business mode an
// absent or empty name also falls back to "manager", and any other name is returned unchanged.
// Acceptance, as the rows show: letters, digits and inner hyphens pass, and so does a single
// character. An edge hyphen, a space, an underscore, a non-ASCII byte or a leading space fails.
TEST(AccountRules, TenantChoiceAndCheck) {
  struct Case {
    ProfilType mode;
    std::optional<std::string> business;
    std::string tenant;
    bool acceptable;
  };
  const std::vector<Case> cases = {
      {ProfilType::public_, "acme", "manager", true},   // public mode ignores the name
      {ProfilType::business, std::nullopt, "manager", true},
      {ProfilType::business, "", "manager", true},
      {ProfilType::business, "manager", "manager", true},
      {ProfilType::business, "Manager", "Manager", true},  // taken as typed
      {ProfilType::business, "a-b1", "a-b1", true},
      {ProfilType::business, "a", "a", true},
      {ProfilType::business, "-ab", "-ab", false},
      {ProfilType::business, "ab-", "ab-", false},
      {ProfilType::business, "a b", "a b", false},
      {ProfilType::business, "a_b", "a_b", false},
      {ProfilType::business, "\xC3\xA9", "\xC3\xA9", false},
      {ProfilType::business, " ab", " ab", false},  // not trimmed
  };
  for (const auto& c : cases) {
    const auto tenant = halvane::chooseTenant(c.mode, c.business);
    // value_or labels a row without a business name as "(absent)", since nullopt and an empty name
    // both give "manager" and would otherwise look alike in the output.
    EXPECT_EQ(tenant, c.tenant) << c.business.value_or("(absent)");
    EXPECT_EQ(halvane::isAcceptableTenant(tenant), c.acceptable) << tenant;
  }
}

// Only the exact, case-sensitive name "manager" is removed. Every other name is stored, even "a
// b", which isAcceptableTenant rejects. The rows share one remembered value and run in order, so
// the second "manager" checks removal after "a b" was stored.
TEST(AccountRules, KeychainKeepsEveryNameButManager) {
  platform::test::ScreenFixture fixture;
  struct Case {
    std::string tenant;
    std::optional<std::string> after;
  };
  const std::vector<Case> cases = {
      {"acme", "acme"}, {"manager", std::nullopt}, {"Manager", "Manager"}, {"a b", "a b"}, {"manager", std::nullopt}};
  for (const auto& c : cases) {
    // tenantRecord only decides between store and remove; recordTenant applies that decision and
    // rememberedTenant reads the result back.
    EXPECT_EQ(halvane::tenantRecord(c.tenant),
              c.after ? halvane::TenantRecord::store : halvane::TenantRecord::remove);
    halvane::recordTenant(c.tenant);
    EXPECT_EQ(halvane::rememberedTenant(), c.after) << c.tenant;
  }
}

// Ranges are a location and a length in code points, terms first and privacy second, and both
// words are lower-cased before a case-sensitive search. For example, in "Read the terms and the
// privacy policy." the prefix "Read the " is 9 code points, so terms is {9, 5}. "Read the terms
// and the " is 23, so privacy is {23, 7}. A missing word, or an empty one, gives no ranges at all.
TEST(AccountRules, TermsRangesInCodePoints) {
  struct Case {
    std::string message, terms, privacy;
    std::optional<halvane::TermsRanges> ranges;
  };
  // In the second row the leading two-byte sequence counts once, so "terms" starts at 2, not 3.
  // The second "terms", at 8, is skipped, and privacy lands at 14.
  const std::vector<Case> cases = {
      {"Read the terms and the privacy policy.", "Terms", "Privacy", halvane::TermsRanges{{9, 5}, {23, 7}}},
      // Code points, not bytes, and the first occurrence only.
      {"\xC3\xA9 terms terms privacy", "TERMS", "privacy", halvane::TermsRanges{{2, 5}, {14, 7}}},
      // The search is case-sensitive on the lower-cased words.
      {"Read the Terms and the privacy policy.", "terms", "privacy", std::nullopt},
      {"Read the terms only.", "terms", "privacy", std::nullopt},
      {"Read the privacy only.", "terms", "privacy", std::nullopt},
      {"terms privacy", "", "privacy", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(halvane::termsRanges(c.message, c.terms, c.privacy), c.ranges) << c.message;
}

// The checks run in a fixed order: old empty, then new empty, then confirmation differing from
// new. Only the first failure is returned, with its field and localization key. So an empty old
// password wins even when all three are empty, and an empty confirmation under a non-empty new
// password reports a wrong confirmation rather than an empty field. The comparison is
// case-sensitive: "Secret" against "secret" fails.
TEST(AccountRules, FirstFailingPasswordCheck) {
  using halvane::PasswordField;
  struct Case {
    std::string old, new_, confirmation;
    std::optional<halvane::PasswordCheckFailure> failure;
  };
  const std::vector<Case> cases = {
      {"", "", "", halvane::PasswordCheckFailure{PasswordField::old, "CHANGEPASSWORD_EMPTY_OLD"}},
      {"", "new", "new", halvane::PasswordCheckFailure{PasswordField::old, "CHANGEPASSWORD_EMPTY_OLD"}},
      {"old", "", "", halvane::PasswordCheckFailure{PasswordField::new_, "CHANGEPASSWORD_EMPTY_NEW"}},
      {"old", "Secret", "secret",
       halvane::PasswordCheckFailure{PasswordField::confirmation, "CHANGEPASSWORD_WRONG_CONFIRMATION"}},
      {"old", "new", "", halvane::PasswordCheckFailure{PasswordField::confirmation, "CHANGEPASSWORD_WRONG_CONFIRMATION"}},
      {"same", "same", "same", std::nullopt},  // no local rule against reusing the old password
      {"old", "x", "x", std::nullopt},         // nor on length
  };
  for (const auto& c : cases) EXPECT_EQ(halvane::firstFailingPasswordCheck(c.old, c.new_, c.confirmation), c.failure);
}

// The first field of the shown layout equals the keyboard height given, and the offset is the top
// offset less the header height. Traced: signInTopOffset(44) is 44 + 20 = 64, and 64 - 180 = -116.
// Without a bar it is 64 + 20 = 84, and 84 - 180 = -96. The two-argument form uses 64, so 64 - 150
// = -86.
TEST(AccountRules, KeyboardLayout) {
  // Sign-in: navigation bar 44 (64 without one) plus status bar 20, less the header.
  EXPECT_EQ(halvane::keyboardShownLayout(291, 180, halvane::signInTopOffset(44.0)), (halvane::KeyboardLayout{291, -116}));
  EXPECT_EQ(halvane::keyboardShownLayout(291, 180, halvane::signInTopOffset(std::nullopt)),
            (halvane::KeyboardLayout{291, -96}));
  // The other screens: 64 less the header.
  EXPECT_EQ(halvane::keyboardShownLayout(250, 150), (halvane::KeyboardLayout{250, -86}));
  // Hiding gives one fixed layout; it takes no input and is not derived from the shown one.
  EXPECT_EQ(halvane::keyboardHiddenLayout(), (halvane::KeyboardLayout{100, 0}));

  // A will-show notification carrying a Rect under the frame-end key yields that Rect.
  platform::Notification withFrame{platform::Keyboard::willShowNotification, {}, nullptr, {}};
  withFrame.userInfo[platform::Keyboard::frameEndUserInfoKey] = platform::Rect(0, 521, 375, 291);
  EXPECT_EQ(halvane::keyboardEndFrame(withFrame), platform::Rect(0, 521, 375, 291));
  platform::Notification wrongType = withFrame;
  // The same key holding a double, or a notification with no user info at all, yields nullopt
  // rather than an exception.
  wrongType.userInfo[platform::Keyboard::frameEndUserInfoKey] = 291.0;
  EXPECT_EQ(halvane::keyboardEndFrame(wrongType), std::nullopt);
  EXPECT_EQ(halvane::keyboardEndFrame(platform::Notification{}), std::nullopt);
}

}  // namespace
