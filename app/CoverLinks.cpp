/*
 * Rewrites a tapped cover link by testing three prefixes in order and rebuilding the link from
 * whatever follows the first prefix that matches.
 */
#include "CoverLinks.h"

namespace halvane {

std::string rewriteInteractionLink(std::string_view link) {
  constexpr std::string_view platformScheme = "corvane://";
  constexpr std::string_view generic = "generic:";
  constexpr std::string_view webhook = "webhook:";
  if (link.starts_with(platformScheme)) return "halvane://" + std::string(link.substr(platformScheme.size()));
  if (link.starts_with(generic)) return "halvane://generic/" + std::string(link.substr(generic.size()));
  if (link.starts_with(webhook)) return "corvane://webhook/" + std::string(link.substr(webhook.size()));
  return std::string(link);
}

}  // namespace halvane
