#pragma once
// How a user signs in: as a member of the public (tenant "manager") or of a
// business, whose name is the tenant.

#include <string>
#include <string_view>

namespace halvane {

enum class ProfilType { public_ = 0, business = 1 };

// The strings-table key of the mode's segment title.
std::string_view profilTypeTitleKey(ProfilType type);
// The localized segment title.
std::string description(ProfilType type);

}  // namespace halvane
