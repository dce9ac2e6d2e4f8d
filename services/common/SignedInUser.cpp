#include "services/common/SignedInUser.h"

#include "services/common/Lookup.h"

namespace plexa {

namespace {
Lookup<SignedInUserLookup>& slot()
{
    static auto* lookup = new Lookup<SignedInUserLookup>;  // never destroyed: read by service threads until the end
    return *lookup;
}
} // namespace

void setSignedInUserLookup(SignedInUserLookup lookup) { slot().set(std::move(lookup)); }

std::optional<SignedInUser> signedInUser()
{
    auto lookup = slot().get();
    return lookup ? lookup() : std::nullopt;
}

} // namespace plexa
