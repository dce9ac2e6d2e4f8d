#pragma once
// What the running system says about itself: the hardware model, the
// operating-system version and the user's preferred languages.

#include <string>
#include <vector>

namespace platform::SystemInfo {

// The machine name the kernel reports (`uname`), for example "x86_64".
std::string hardwareModel();
// The kernel release (`uname`), for example "6.1.0-18-amd64".
std::string systemVersion();
// Language tags in order of preference, "fr-CA" style, from `LANGUAGE` (a
// colon-separated list) and then the first of `LC_ALL`, `LC_MESSAGES` and
// `LANG` that is set. The "C" and "POSIX" locales name no language. When
// nothing names one the list is {"en"}, so it is never empty.
std::vector<std::string> preferredLanguages();

}  // namespace platform::SystemInfo
