#pragma once
// Who is signed in, as the networking layer needs to know it: whether a user
// is signed in and that user's tenant. The user model answers through the
// lookup it installs; until one is installed nobody is signed in.

#include <functional>
#include <optional>
#include <string>

namespace plexa {

struct SignedInUser {
    // The user's tenant name ("public" for a user without id).
    std::string tenant;
};

using SignedInUserLookup = std::function<std::optional<SignedInUser>()>;

// Thread-safe; an empty function means nobody is signed in.
void setSignedInUserLookup(SignedInUserLookup lookup);
std::optional<SignedInUser> signedInUser();

} // namespace plexa
