#pragma once
// What resolvedFormTemplate fails with when the template arrived but the
// drafts kept on this device cannot be read: the local store's error, wrapped
// in ServerError::unknown like every listing's, carrying the form without any
// draft so that a screen, once it has said so, can still let the person fill
// it.

#include <memory>

#include "services/common/LocalStoreError.h"

namespace tindra {
class Form;
}

namespace plexa {

class UnreadableDraftError final : public LocalStoreError {
public:
    UnreadableDraftError(std::shared_ptr<tindra::Form> form, std::optional<std::string> reason)
        : LocalStoreError("form drafts", std::move(reason)), form_(std::move(form))
    {
    }
    const std::shared_ptr<tindra::Form>& form() const { return form_; }

private:
    std::shared_ptr<tindra::Form> form_;
};

// The form the error carries when only the drafts could not be read; none for
// any other error.
inline std::shared_ptr<tindra::Form> formWithoutDraft(const ServerError& error)
{
    const auto* unread = dynamic_cast<const UnreadableDraftError*>(error.underlyingError().get());
    return unread ? unread->form() : nullptr;
}

} // namespace plexa
