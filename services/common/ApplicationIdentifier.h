#pragma once

#include <string>

namespace plexa {

// "rq:application#IOS:" followed by the main bundle's identifier (nothing
// after the colon when the bundle has none): the "X-Application" header and
// the application identifier the platform knows the app by.
std::string applicationIdentifier();

} // namespace plexa
