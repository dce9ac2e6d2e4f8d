#include "services/auth/TokenRefreshService.h"

#include <mutex>

namespace plexa {

namespace {
std::mutex lookupMutex;
TokenRefreshServiceLookup& lookupSlot()
{
    static TokenRefreshServiceLookup lookup;
    return lookup;
}
} // namespace

void setTokenRefreshServiceLookup(TokenRefreshServiceLookup lookup)
{
    std::lock_guard lock(lookupMutex);
    lookupSlot() = std::move(lookup);
}

std::shared_ptr<TokenRefreshService> tokenRefreshService()
{
    TokenRefreshServiceLookup lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = lookupSlot();
    }
    return lookup ? lookup() : nullptr;
}

} // namespace plexa
