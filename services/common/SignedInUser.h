#pragma once
// Who is signed in, as the networking layer needs to know it: whether a user
// is signed in, that user's tenant and session's mark (the platform layer's,
// which the event collector reads too). The user model answers through the
// lookup it installs; until one is installed nobody is signed in.

#include <cstdint>

#include "platform/security/AppKeychains.h"

namespace plexa {

using platform::setSignedInUserLookup;
using platform::SignedInUser;
using platform::SignedInUserLookup;
using platform::signedInUser;

// The sign-in session a request belongs to. Every change of the signed-in
// state but a renewal (a sign-out, a reset, a sign-in once it has stored its
// tokens and user) ends the session. A service takes a stamp when it sends a request whose answer
// writes per-user state (the user, its tokens, its history) and writes that
// answer back only while the stamp is still current: an answer to a request
// sent under a sign-in that has since ended changes nothing. Thread-safe.
class SessionStamp {
public:
    // The current session.
    SessionStamp();
    // Whether no session ended since the stamp was taken.
    bool isCurrent() const;

    // Ends the current session: stamps taken before are no longer current.
    static void endSession();

private:
    std::uint64_t generation_;
};

// A sign-in under way, from its first request until its tokens and its user
// are stored. Starting a sign-in ends any earlier one still under way, and so
// does endSignIns() (a reset, its screen closed): an ended sign-in stores
// nothing, whenever its answers come. A session ending meanwhile (a sign-out,
// a refused renewal) does not end it. Thread-safe.
class SignInStamp {
public:
    // Starts a sign-in.
    SignInStamp();
    // Whether no sign-in started or ended since this one started.
    bool isCurrent() const;

    static void endSignIns();

private:
    std::uint64_t generation_;
};

} // namespace plexa
