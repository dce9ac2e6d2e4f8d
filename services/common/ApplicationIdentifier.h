#pragma once

#include <string>

namespace plexa {

// Application::current's id: the "X-Application" header and the application
// identifier the platform knows the app by.
std::string applicationIdentifier();

} // namespace plexa
