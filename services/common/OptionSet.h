#pragma once
// A set of flags over an integer raw value: the empty set is 0, union is OR,
// intersection AND, symmetric difference XOR, subtraction AND NOT, and a list
// of flags is the OR of its elements. Bits without a named flag are kept.

#include <initializer_list>
#include <optional>

namespace plexa {

template <class Self, class Raw>
struct OptionSet {
    Raw rawValue = 0;

    constexpr OptionSet() = default;
    constexpr explicit OptionSet(Raw raw) : rawValue(raw) {}
    constexpr OptionSet(std::initializer_list<Self> flags)
    {
        for (const auto& flag : flags) rawValue |= flag.rawValue;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(Self member) const { return (rawValue & member.rawValue) == member.rawValue; }
    constexpr bool isSubset(Self of) const { return (rawValue & ~of.rawValue) == 0; }
    constexpr bool isSuperset(Self of) const { return of.isSubset(self()); }
    constexpr bool isDisjoint(Self with) const { return (rawValue & with.rawValue) == 0; }

    // Whether the member was missing before.
    constexpr bool insert(Self member)
    {
        const bool inserted = !contains(member);
        rawValue |= member.rawValue;
        return inserted;
    }
    // The part of the member that was in the set, or nothing when none was.
    constexpr std::optional<Self> remove(Self member)
    {
        const Raw removed = rawValue & member.rawValue;
        rawValue &= ~member.rawValue;
        return removed == 0 ? std::nullopt : std::optional<Self>(Self(removed));
    }
    // Adds the member; the part of it that was already in the set, if any.
    constexpr std::optional<Self> update(Self member)
    {
        const Raw present = rawValue & member.rawValue;
        rawValue |= member.rawValue;
        return present == 0 ? std::nullopt : std::optional<Self>(Self(present));
    }

    friend constexpr Self operator|(Self a, Self b) { return Self(a.rawValue | b.rawValue); }
    friend constexpr Self operator&(Self a, Self b) { return Self(a.rawValue & b.rawValue); }
    friend constexpr Self operator^(Self a, Self b) { return Self(a.rawValue ^ b.rawValue); }
    // The members of a that are not in b.
    friend constexpr Self operator-(Self a, Self b) { return Self(a.rawValue & ~b.rawValue); }
    friend constexpr bool operator==(Self a, Self b) { return a.rawValue == b.rawValue; }

private:
    constexpr Self self() const { return Self(rawValue); }
};

} // namespace plexa
