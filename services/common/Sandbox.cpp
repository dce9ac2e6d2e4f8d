/*
 * Works out the documents folder under the HALVANE_HOME variable, else under the app's folder in
 * XDG_DATA_HOME, else under HOME (or /tmp), and tries to create it on every call.
 */
#include "services/common/Sandbox.h"

#include <cstdlib>

namespace plexa {

std::filesystem::path documentsFolder()
{
    // Stand-in until the platform layer's sandbox folders are available.
    std::filesystem::path home;
    if (const char* value = std::getenv("HALVANE_HOME"); value && *value)
        home = value;
    else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        home = std::filesystem::path(data) / "halvane";
    else
        home = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / ".local/share/halvane";
    auto folder = home / "Documents";
    std::error_code error;
    // Creation errors are collected in error and ignored, so the path is returned whether or not
    // the folder exists.
    std::filesystem::create_directories(folder, error);
    return folder;
}

} // namespace plexa
