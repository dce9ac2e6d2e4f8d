/*
 * Provides set algebra over a 64-bit privilege mask and a named constant for each of the
 * sixty-four bit positions. Queries and the unionWith-style methods return new values, while
 * insert, remove and update change the receiver in place. All members are constexpr, so sets of
 * named flags can be formed at compile time.
 */
#pragma once
// The privileges a role grants: a set of flags over one unsigned 64-bit
// value, flag k being bit k. Every raw value is valid, unnamed bits included.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace plexa {

// One 64-bit word; copying is cheap, so every method takes and returns it by value.
struct Privileges {
    // Zero is the empty set; bits with no name are kept through every operation.
    std::uint64_t rawValue = 0;

    // Empty braces use this constructor, so Privileges{} is the empty set.
    constexpr Privileges() = default;
    // Explicit, so a bare integer never turns into a set implicitly; Privileges(0x11) is manage_ws
    // with manage_users.
    constexpr explicit Privileges(std::uint64_t raw) : rawValue(raw) {}
    // The union of the flags.
    constexpr Privileges(std::initializer_list<Privileges> flags)
    {
        // Example: {manage_ws, manage_users} ORs 0x1 and 0x10 into 0x11; an empty list gives 0 and
        // repeated flags change nothing.
        for (auto flag : flags) rawValue |= flag.rawValue;
    }

    // The platform's mask text: an unsigned 64-bit number in base 16 (either
    // case, an optional leading "+"); anything else gives nothing.
    static std::optional<Privileges> fromMask(std::string_view mask);

    // Only raw value 0 is empty, so a set holding only unnamed bits is not.
    constexpr bool isEmpty() const { return rawValue == 0; }
    // Every bit of other must be set. Example: 0x11 contains 0x1 since 0x11 & 0x1 is 0x1, but not
    // 0x3 since the AND gives 0x1. The empty set is contained in every set.
    constexpr bool contains(Privileges other) const { return (rawValue & other.rawValue) == other.rawValue; }
    // Defined through contains with the roles swapped: a is a subset of b when b contains a.
    constexpr bool isSubset(Privileges of) const { return of.contains(*this); }
    constexpr bool isSuperset(Privileges of) const { return contains(of); }
    // True when no bit is shared; the empty set is disjoint from everything, itself included.
    constexpr bool isDisjoint(Privileges with) const { return (rawValue & with.rawValue) == 0; }
    // unionWith, intersection and symmetricDifference map to OR, AND and XOR; for 0x3 and 0x6 they
    // give 0x7, 0x2 and 0x5.
    constexpr Privileges unionWith(Privileges other) const { return Privileges(rawValue | other.rawValue); }
    constexpr Privileges intersection(Privileges other) const { return Privileges(rawValue & other.rawValue); }
    constexpr Privileges symmetricDifference(Privileges other) const { return Privileges(rawValue ^ other.rawValue); }
    // Clears from this set each bit set in other. Example: 0x13 subtracting 0x11 gives 0x2.
    constexpr Privileges subtracting(Privileges other) const { return Privileges(rawValue & ~other.rawValue); }
    // Whether the flags were new.
    constexpr bool insert(Privileges flags)
    {
        // True when at least one bit of flags was missing, even if others were already present.
        // Example: on 0x1, insert(0x3) returns true and leaves 0x3; a second insert(0x3) returns
        // false.
        const bool inserted = !contains(flags);
        rawValue |= flags.rawValue;
        return inserted;
    }
    // The flags that were present.
    constexpr Privileges remove(Privileges flags)
    {
        // Computed before clearing, so it reports what was actually removed. Example: on 0x13,
        // remove(0x5) returns 0x1 and leaves 0x12; a flag that is absent gives the empty set.
        const Privileges present = intersection(flags);
        rawValue &= ~flags.rawValue;
        return present;
    }
    // ORs the flags in and reports nothing, unlike insert.
    constexpr void update(Privileges flags) { rawValue |= flags.rawValue; }

    // Compares raw values, so unnamed bits take part in equality.
    friend constexpr bool operator==(Privileges, Privileges) = default;

    // Declared const here and defined constexpr after the struct, because a static member of the
    // struct's own type cannot be initialized while the type is still incomplete.
    static const Privileges manage_ws;
    static const Privileges manage_ws_quotas;
    static const Privileges manage_documents;
    static const Privileges manage_client_account;
    static const Privileges manage_users;
    static const Privileges manage_ws_users;
    static const Privileges manage_ws_things;
    static const Privileges manage_ws_covers;
    static const Privileges manage_ws_scenario;
    static const Privileges manage_ws_quorb_designs;
    static const Privileges manage_ws_quorbs;
    static const Privileges manage_ws_pairing;
    static const Privileges manage_quorb_design;
    static const Privileges manage_ws_documents;
    static const Privileges manage_ws_form_design;
    static const Privileges manage_ws_form_scenario;
    static const Privileges create_quorbcardcorpo;
    static const Privileges configure_quorbcardcorpo;
    static const Privileges create_customer;
    static const Privileges advanced_feature_cover;
    static const Privileges manage_partners;
    static const Privileges not_consume_user_quota;
    static const Privileges manage_ws_unpairing;
    static const Privileges manage_shapes;
    static const Privileges offline;
    // Bits 25 to 43 are named free_ followed by their bit number.
    static const Privileges free_25;
    static const Privileges free_26;
    static const Privileges free_27;
    static const Privileges free_28;
    static const Privileges free_29;
    static const Privileges free_30;
    static const Privileges free_31;
    static const Privileges free_32;
    static const Privileges free_33;
    static const Privileges free_34;
    static const Privileges free_35;
    static const Privileges free_36;
    static const Privileges free_37;
    static const Privileges free_38;
    static const Privileges free_39;
    static const Privileges free_40;
    static const Privileges free_41;
    static const Privileges free_42;
    static const Privileges free_43;
    // Bits 44 to 63 hold the menu_ flags.
    static const Privileges menu_ws_form_templates;
    static const Privileges menu_all_ws;
    static const Privileges menu_orga_dashboard;
    static const Privileges menu_ws_dashboard;
    static const Privileges menu_quorbcardcorpo;
    static const Privileges menu_ws_forms_list;
    static const Privileges menu_ws_forms_scenario;
    static const Privileges menu_ws_forms_studio;
    static const Privileges menu_ws_scenario;
    static const Privileges menu_ws_ar_studio;
    static const Privileges menu_ws_assets;
    static const Privileges menu_ws_quorbs_list;
    static const Privileges menu_ws_quorbs_studio;
    static const Privileges menu_ws_documents;
    static const Privileges menu_ws_users;
    static const Privileges menu_orga_quorbs;
    static const Privileges menu_orga_documents;
    static const Privileges menu_orga_users;
    static const Privileges menu_orga_ws;
    static const Privileges menu_orga_client_account;
};

// Each constant is one bit, built by shifting a 64-bit one so that shifts of 32 and more stay
// defined; a plain int 1 shifted that far would be undefined.
inline constexpr Privileges Privileges::manage_ws(std::uint64_t{1} << 0);
inline constexpr Privileges Privileges::manage_ws_quotas(std::uint64_t{1} << 1);
inline constexpr Privileges Privileges::manage_documents(std::uint64_t{1} << 2);
inline constexpr Privileges Privileges::manage_client_account(std::uint64_t{1} << 3);
inline constexpr Privileges Privileges::manage_users(std::uint64_t{1} << 4);
inline constexpr Privileges Privileges::manage_ws_users(std::uint64_t{1} << 5);
inline constexpr Privileges Privileges::manage_ws_things(std::uint64_t{1} << 6);
inline constexpr Privileges Privileges::manage_ws_covers(std::uint64_t{1} << 7);
inline constexpr Privileges Privileges::manage_ws_scenario(std::uint64_t{1} << 8);
inline constexpr Privileges Privileges::manage_ws_quorb_designs(std::uint64_t{1} << 9);
inline constexpr Privileges Privileges::manage_ws_quorbs(std::uint64_t{1} << 10);
inline constexpr Privileges Privileges::manage_ws_pairing(std::uint64_t{1} << 11);
inline constexpr Privileges Privileges::manage_quorb_design(std::uint64_t{1} << 12);
inline constexpr Privileges Privileges::manage_ws_documents(std::uint64_t{1} << 13);
inline constexpr Privileges Privileges::manage_ws_form_design(std::uint64_t{1} << 14);
inline constexpr Privileges Privileges::manage_ws_form_scenario(std::uint64_t{1} << 15);
inline constexpr Privileges Privileges::create_quorbcardcorpo(std::uint64_t{1} << 16);
inline constexpr Privileges Privileges::configure_quorbcardcorpo(std::uint64_t{1} << 17);
inline constexpr Privileges Privileges::create_customer(std::uint64_t{1} << 18);
inline constexpr Privileges Privileges::advanced_feature_cover(std::uint64_t{1} << 19);
inline constexpr Privileges Privileges::manage_partners(std::uint64_t{1} << 20);
inline constexpr Privileges Privileges::not_consume_user_quota(std::uint64_t{1} << 21);
inline constexpr Privileges Privileges::manage_ws_unpairing(std::uint64_t{1} << 22);
inline constexpr Privileges Privileges::manage_shapes(std::uint64_t{1} << 23);
inline constexpr Privileges Privileges::offline(std::uint64_t{1} << 24);
inline constexpr Privileges Privileges::free_25(std::uint64_t{1} << 25);
inline constexpr Privileges Privileges::free_26(std::uint64_t{1} << 26);
inline constexpr Privileges Privileges::free_27(std::uint64_t{1} << 27);
inline constexpr Privileges Privileges::free_28(std::uint64_t{1} << 28);
inline constexpr Privileges Privileges::free_29(std::uint64_t{1} << 29);
inline constexpr Privileges Privileges::free_30(std::uint64_t{1} << 30);
inline constexpr Privileges Privileges::free_31(std::uint64_t{1} << 31);
// First shift at or beyond 32 bits, where the 64-bit operand is required.
inline constexpr Privileges Privileges::free_32(std::uint64_t{1} << 32);
inline constexpr Privileges Privileges::free_33(std::uint64_t{1} << 33);
inline constexpr Privileges Privileges::free_34(std::uint64_t{1} << 34);
inline constexpr Privileges Privileges::free_35(std::uint64_t{1} << 35);
inline constexpr Privileges Privileges::free_36(std::uint64_t{1} << 36);
inline constexpr Privileges Privileges::free_37(std::uint64_t{1} << 37);
inline constexpr Privileges Privileges::free_38(std::uint64_t{1} << 38);
inline constexpr Privileges Privileges::free_39(std::uint64_t{1} << 39);
inline constexpr Privileges Privileges::free_40(std::uint64_t{1} << 40);
inline constexpr Privileges Privileges::free_41(std::uint64_t{1} << 41);
inline constexpr Privileges Privileges::free_42(std::uint64_t{1} << 42);
inline constexpr Privileges Privileges::free_43(std::uint64_t{1} << 43);
inline constexpr Privileges Privileges::menu_ws_form_templates(std::uint64_t{1} << 44);
inline constexpr Privileges Privileges::menu_all_ws(std::uint64_t{1} << 45);
inline constexpr Privileges Privileges::menu_orga_dashboard(std::uint64_t{1} << 46);
inline constexpr Privileges Privileges::menu_ws_dashboard(std::uint64_t{1} << 47);
inline constexpr Privileges Privileges::menu_quorbcardcorpo(std::uint64_t{1} << 48);
inline constexpr Privileges Privileges::menu_ws_forms_list(std::uint64_t{1} << 49);
inline constexpr Privileges Privileges::menu_ws_forms_scenario(std::uint64_t{1} << 50);
inline constexpr Privileges Privileges::menu_ws_forms_studio(std::uint64_t{1} << 51);
inline constexpr Privileges Privileges::menu_ws_scenario(std::uint64_t{1} << 52);
inline constexpr Privileges Privileges::menu_ws_ar_studio(std::uint64_t{1} << 53);
inline constexpr Privileges Privileges::menu_ws_assets(std::uint64_t{1} << 54);
inline constexpr Privileges Privileges::menu_ws_quorbs_list(std::uint64_t{1} << 55);
inline constexpr Privileges Privileges::menu_ws_quorbs_studio(std::uint64_t{1} << 56);
inline constexpr Privileges Privileges::menu_ws_documents(std::uint64_t{1} << 57);
inline constexpr Privileges Privileges::menu_ws_users(std::uint64_t{1} << 58);
inline constexpr Privileges Privileges::menu_orga_quorbs(std::uint64_t{1} << 59);
inline constexpr Privileges Privileges::menu_orga_documents(std::uint64_t{1} << 60);
inline constexpr Privileges Privileges::menu_orga_users(std::uint64_t{1} << 61);
inline constexpr Privileges Privileges::menu_orga_ws(std::uint64_t{1} << 62);
// Bit 63 is the highest; as an unsigned value its shift is defined and gives 0x8000000000000000.
inline constexpr Privileges Privileges::menu_orga_client_account(std::uint64_t{1} << 63);

} // namespace plexa
