#include "services/common/SignedInUser.h"

#include <mutex>

namespace plexa {

namespace {
std::mutex lookupMutex;
SignedInUserLookup& lookupSlot()
{
    static SignedInUserLookup lookup;
    return lookup;
}
} // namespace

void setSignedInUserLookup(SignedInUserLookup lookup)
{
    std::lock_guard lock(lookupMutex);
    lookupSlot() = std::move(lookup);
}

std::optional<SignedInUser> signedInUser()
{
    SignedInUserLookup lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = lookupSlot();
    }
    return lookup ? lookup() : std::nullopt;
}

} // namespace plexa
