/*
 * Backs both stamps with process-wide atomic counters. A stamp keeps the counter's value from when
 * it was made, and stays current until the counter changes.
 */
#include "services/common/SignedInUser.h"

#include <atomic>

namespace plexa {

namespace {
std::atomic<std::uint64_t> sessionGeneration{0};
std::atomic<std::uint64_t> signInGeneration{0};
} // namespace

SessionStamp::SessionStamp() : generation_(sessionGeneration.load()) {}

bool SessionStamp::isCurrent() const { return generation_ == sessionGeneration.load(); }

void SessionStamp::endSession() { ++sessionGeneration; }

// Pre-increments, so each new sign-in stamp makes every earlier one stale at once.
SignInStamp::SignInStamp() : generation_(++signInGeneration) {}

bool SignInStamp::isCurrent() const { return generation_ == signInGeneration.load(); }

void SignInStamp::endSignIns() { ++signInGeneration; }

} // namespace plexa
