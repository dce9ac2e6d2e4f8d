#include "services/common/SignedInUser.h"

#include <atomic>

#include "services/common/Lookup.h"

namespace plexa {

namespace {
Lookup<SignedInUserLookup>& slot()
{
    static auto* lookup = new Lookup<SignedInUserLookup>;  // never destroyed: read by service threads until the end
    return *lookup;
}
std::atomic<std::uint64_t> sessionGeneration{0};
std::atomic<std::uint64_t> signInGeneration{0};
} // namespace

void setSignedInUserLookup(SignedInUserLookup lookup) { slot().set(std::move(lookup)); }

std::optional<SignedInUser> signedInUser()
{
    auto lookup = slot().get();
    return lookup ? lookup() : std::nullopt;
}

SessionStamp::SessionStamp() : generation_(sessionGeneration.load()) {}

bool SessionStamp::isCurrent() const { return generation_ == sessionGeneration.load(); }

void SessionStamp::endSession() { ++sessionGeneration; }

SignInStamp::SignInStamp() : generation_(++signInGeneration) {}

bool SignInStamp::isCurrent() const { return generation_ == signInGeneration.load(); }

void SignInStamp::endSignIns() { ++signInGeneration; }

} // namespace plexa
