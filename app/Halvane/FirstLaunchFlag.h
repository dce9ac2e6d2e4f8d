#pragma once
// Records that something happened for the first time on this installation.
#include <source_location>
#include <string>

namespace halvane {

// True the first time it is called with a suffix on this installation, false
// afterwards: the defaults key "hasBeenLaunchedBeforeFlag" + suffix is set and
// the defaults written at once. The suffix defaults to the caller's name.
bool firstLaunchFlag(const std::string& suffix = std::source_location::current().function_name());

}  // namespace halvane
