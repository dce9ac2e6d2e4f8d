/*
 * Gives the current application's id, asked afresh on every call.
 */
#include "services/common/ApplicationIdentifier.h"

#include "services/messaging/services/Application.h"

namespace plexa {

std::string applicationIdentifier()
{
    return Application::current()->id();
}

} // namespace plexa
