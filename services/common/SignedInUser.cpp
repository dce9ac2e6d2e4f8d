#include "services/common/SignedInUser.h"

#include "services/common/Lookup.h"

namespace plexa {

namespace {
Lookup<SignedInUserLookup>& slot()
{
    static Lookup<SignedInUserLookup> lookup;
    return lookup;
}
} // namespace

void setSignedInUserLookup(SignedInUserLookup lookup) { slot().set(std::move(lookup)); }

std::optional<SignedInUser> signedInUser()
{
    auto lookup = slot().get();
    return lookup ? lookup() : std::nullopt;
}

} // namespace plexa
