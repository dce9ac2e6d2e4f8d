#include "services/auth/TokenRefreshService.h"

#include "services/common/Lookup.h"

namespace plexa {

namespace {
Lookup<TokenRefreshServiceLookup>& slot()
{
    static auto* lookup = new Lookup<TokenRefreshServiceLookup>;  // never destroyed: read by service threads until the end
    return *lookup;
}
} // namespace

void setTokenRefreshServiceLookup(TokenRefreshServiceLookup lookup) { slot().set(std::move(lookup)); }

std::shared_ptr<TokenRefreshService> tokenRefreshService()
{
    auto lookup = slot().get();
    return lookup ? lookup() : nullptr;
}

} // namespace plexa
