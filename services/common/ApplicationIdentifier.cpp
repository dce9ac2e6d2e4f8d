#include "services/common/ApplicationIdentifier.h"

#include "platform/foundation/Bundle.h"

namespace plexa {

std::string applicationIdentifier()
{
    return "rq:application#IOS:" + platform::Bundle::main()->bundleIdentifier().value_or("");
}

} // namespace plexa
