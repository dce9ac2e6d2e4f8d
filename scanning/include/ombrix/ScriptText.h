#pragma once
// How values are written into the script calls of the cover page.

#include <span>
#include <string>
#include <string_view>

namespace ombrix {

// For a single-quoted script string: backslash, double quote, single quote,
// line feed and carriage return are escaped, the backslash first, and the
// line and paragraph separators U+2028 and U+2029 become \u2028 and \u2029.
std::string escapedForScript(std::string_view text);

// The shortest decimal that reads back as the same double, always with a
// decimal point or an exponent (375 is "375.0"). Non-finite values are
// written as the script's own NaN, Infinity and -Infinity.
std::string scriptDoubleText(double value);

// The same without the forced decimal point (1, 0.25).
std::string scriptNumberText(double value);

// "[" numbers separated by ", " "]"; "[]" for none.
std::string scriptArrayText(std::span<const double> numbers);

}  // namespace ombrix
