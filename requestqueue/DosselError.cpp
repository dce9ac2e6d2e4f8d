/*
 * Turns each error into a log text: the case name, followed by its code or message in parentheses
 * when it has one, for example "persistError(disk full)" or "expired".
 */
#include "requestqueue/DosselError.h"

namespace dossel {

std::string DosselError::description() const {
  switch (kind_) {
    case Kind::invalidStatusCode: return "invalidStatusCode(" + std::to_string(code_) + ")";
    case Kind::invalidRequest: return "invalidRequest(" + message_ + ")";
    case Kind::persistError: return "persistError(" + message_ + ")";
    case Kind::serialization: return "serialization(" + message_ + ")";
    case Kind::unknown: return "unknown(" + message_ + ")";
    case Kind::timedOut: return "timedOut";
    case Kind::noConnection: return "noConnection";
    case Kind::expired: return "expired";
  }
  // Reached only for a kind value outside the enumeration.
  return "unknown";
}

}  // namespace dossel
