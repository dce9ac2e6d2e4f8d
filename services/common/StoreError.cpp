/*
 * Gives StoreError's alert texts, asking the override first.
 */
#include "services/common/StoreError.h"

namespace plexa {

AlertMessages StoreError::localizedAlertMessages(
    const std::function<std::optional<AlertMessages>(const StoreError&)>& override_) const
{
    if (override_)
        if (auto messages = override_(*this)) return *messages;
    switch (kind_) {
    case Kind::resourceNotFound: return {"", "The ressource was not found"};
    case Kind::invalidLink: return {"Invalid link", "The link provided by store is invalid! " + text_};
    // The wrapped error is asked without an override. server_ is set here because only the server
    // factory creates this kind.
    case Kind::server: return server_->localizedAlertMessages();
    case Kind::notModified: return {"", "No modification for this document..."};
    }
    return {"", ""};
}

} // namespace plexa
