#pragma once

#include <cstdint>
#include <vector>

namespace plexa {

// Raw bytes: file contents, answer bodies.
using Bytes = std::vector<std::uint8_t>;

} // namespace plexa
