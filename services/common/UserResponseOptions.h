#pragma once
// Which optional parts of the signed-in user the sign-in and current-user
// requests ask for: a set of flags over a machine-word integer.

#include <initializer_list>

namespace plexa {

struct UserResponseOptions {
    long rawValue = 0;

    constexpr UserResponseOptions() = default;
    constexpr explicit UserResponseOptions(long raw) : rawValue(raw) {}
    constexpr UserResponseOptions(std::initializer_list<UserResponseOptions> flags)
    {
        for (const auto flag : flags)
            rawValue |= flag.rawValue;
    }

    static const UserResponseOptions withAdditionalProperties;
    static const UserResponseOptions withWorkspaces;
    static const UserResponseOptions withRoles;

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(UserResponseOptions member) const { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr bool isSubset(UserResponseOptions of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(UserResponseOptions of) const { return of.isSubset(*this); }
    constexpr bool isDisjoint(UserResponseOptions with) const { return (rawValue & with.rawValue) == 0; }

    constexpr void insert(UserResponseOptions member) { rawValue |= member.rawValue; }
    constexpr void remove(UserResponseOptions member) { rawValue &= ~member.rawValue; }

    friend constexpr UserResponseOptions operator|(UserResponseOptions a, UserResponseOptions b)
    {
        return UserResponseOptions(a.rawValue | b.rawValue);
    }
    friend constexpr UserResponseOptions operator&(UserResponseOptions a, UserResponseOptions b)
    {
        return UserResponseOptions(a.rawValue & b.rawValue);
    }
    friend constexpr UserResponseOptions operator^(UserResponseOptions a, UserResponseOptions b)
    {
        return UserResponseOptions(a.rawValue ^ b.rawValue);
    }
    // Subtraction: the members of a that are not in b.
    friend constexpr UserResponseOptions operator-(UserResponseOptions a, UserResponseOptions b)
    {
        return UserResponseOptions(a.rawValue & ~b.rawValue);
    }
    friend constexpr bool operator==(UserResponseOptions, UserResponseOptions) = default;
};

inline constexpr UserResponseOptions UserResponseOptions::withAdditionalProperties{1};
inline constexpr UserResponseOptions UserResponseOptions::withWorkspaces{2};
inline constexpr UserResponseOptions UserResponseOptions::withRoles{4};

} // namespace plexa
