#pragma once
// The links a cover page sends when tapped: the platform's prefixes are
// rewritten into the application's own scheme before the link is routed.

#include <string>
#include <string_view>

namespace halvane {

// "corvane://..." becomes "halvane://...", "generic:x" becomes
// "halvane://generic/x", "webhook:x" becomes "corvane://webhook/x"; at most
// one rule applies, and any other link is left as it is.
std::string rewriteInteractionLink(std::string_view link);

}  // namespace halvane
