#pragma once
// The history page's decisions as plain functions: the header for who is
// signed in, and the scans a search text keeps.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plexa {
class Scan;
class User;
}  // namespace plexa

namespace halvane {

struct HistoryHeader {
  // The user's names, or the localized anonymous text.
  std::string accountName;
  std::string headerImage;
  bool anonymous = false;  // the sign-in button and the anonymous avatar show
  friend bool operator==(const HistoryHeader&, const HistoryHeader&) = default;
};
// With a user: first name, one blank, last name (each empty when absent) and
// "history_header_public" for the tenant "public", else
// "history_header_business". Without: "PAST_ANONYMOUS" and
// "history_header_anonymous".
HistoryHeader historyHeader(const plexa::User* user);

// Every scan for an empty text; otherwise the scans whose thing's name
// contains the text, both lower-cased by the Unicode rules. Order kept.
std::vector<std::shared_ptr<plexa::Scan>> filterScans(const std::vector<std::shared_ptr<plexa::Scan>>& scans,
                                                      std::string_view text);

}  // namespace halvane
