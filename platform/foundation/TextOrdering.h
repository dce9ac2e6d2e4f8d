#pragma once
// The standard ordering of texts: code-point order after canonical
// composition (NFC), so a precomposed letter and its decomposed spelling
// sort alike and "B" comes before "a".

#include <string>
#include <string_view>

namespace platform {

// The canonical composition of a UTF-8 text; invalid bytes are kept as
// the replacement character.
std::string canonicallyComposed(std::string_view text);

// Whether `a` orders before `b` by code points after canonical composition.
bool textOrderedBefore(std::string_view a, std::string_view b);

}  // namespace platform
