#pragma once
// The hardware the program runs on.

#include <string>

namespace plexa {

struct UIDevice {
    // Every non-zero byte of the machine field of uname, in order.
    static std::string modelIdentifier();
};

} // namespace plexa
