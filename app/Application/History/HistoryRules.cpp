/*
 * Keeps the history page's decisions free of views: the header's texts for a user or for nobody,
 * and the scans a search text keeps.
 */
#include "Application/History/HistoryRules.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextCase.h"
#include "services/common/User.h"
#include "services/scan/Scan.h"

namespace halvane {

HistoryHeader historyHeader(const plexa::User* user) {
  if (!user) return {platform::Bundle::main()->localizedString("PAST_ANONYMOUS"), "history_header_anonymous", true};
  return {user->firstName().value_or("") + " " + user->lastName().value_or(""),
          user->tenant() == "public" ? "history_header_public" : "history_header_business", false};
}

std::vector<std::shared_ptr<plexa::Scan>> filterScans(const std::vector<std::shared_ptr<plexa::Scan>>& scans,
                                                      std::string_view text) {
  if (text.empty()) return scans;
  const std::string wanted = platform::lowercased(text);
  std::vector<std::shared_ptr<plexa::Scan>> kept;
  for (const auto& scan : scans) {
    // Null scans and scans without a thing never match. The test is a substring search on
    // lower-cased text, so "lamp" keeps "Desk Lamp".
    if (scan && scan->thing() && platform::lowercased(scan->thing()->name().value()).find(wanted) != std::string::npos) {
      kept.push_back(scan);
    }
  }
  return kept;
}

}  // namespace halvane
