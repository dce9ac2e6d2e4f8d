#pragma once
// Filling localized formats without printf: the format is data (it comes
// from strings tables), so it is read here directive by directive and never
// handed to a C formatting function.
//
// Directives: "%@" (any argument as text), "%d", "%i", "%ld", "%lld", "%u",
// "%lu" (whole numbers), "%f" (six decimals), "%%", and their positional
// forms "%1$@", "%2$d"... A directive whose argument is missing, or that is
// not one of these, stays in the result as written.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

using FormatArgument = std::variant<std::string, std::int64_t, double>;

std::string formatString(std::string_view format, std::span<const FormatArgument> arguments);

}  // namespace platform
