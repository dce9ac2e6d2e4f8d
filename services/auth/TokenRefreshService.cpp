#include "services/auth/TokenRefreshService.h"

#include "services/common/Lookup.h"

namespace plexa {

namespace {
Lookup<TokenRefreshServiceLookup>& slot()
{
    static Lookup<TokenRefreshServiceLookup> lookup;
    return lookup;
}
} // namespace

void setTokenRefreshServiceLookup(TokenRefreshServiceLookup lookup) { slot().set(std::move(lookup)); }

std::shared_ptr<TokenRefreshService> tokenRefreshService()
{
    auto lookup = slot().get();
    return lookup ? lookup() : nullptr;
}

} // namespace plexa
