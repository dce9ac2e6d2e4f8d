/*
 * Returns the machine field of uname without its zero bytes; empty text when uname fails.
 */
#include "services/common/UIDevice.h"

#include <sys/utsname.h>

namespace plexa {

std::string UIDevice::modelIdentifier()
{
    struct utsname name {};
    if (uname(&name) != 0) return {};
    std::string identifier;
    for (char c : name.machine) {
        if (c != '\0') identifier += c;
    }
    return identifier;
}

} // namespace plexa
