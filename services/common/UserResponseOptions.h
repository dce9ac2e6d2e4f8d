#pragma once
// Which optional parts of the signed-in user the sign-in and current-user
// requests ask for: a set of flags over a machine-word integer.

#include "services/common/OptionSet.h"

namespace plexa {

struct UserResponseOptions : OptionSet<UserResponseOptions, long> {
    using OptionSet::OptionSet;

    static const UserResponseOptions withAdditionalProperties;
    static const UserResponseOptions withWorkspaces;
    static const UserResponseOptions withRoles;
};

inline constexpr UserResponseOptions UserResponseOptions::withAdditionalProperties{1L};
inline constexpr UserResponseOptions UserResponseOptions::withWorkspaces{2L};
inline constexpr UserResponseOptions UserResponseOptions::withRoles{4L};

} // namespace plexa
