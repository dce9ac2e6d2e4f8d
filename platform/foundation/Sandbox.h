#pragma once
// The application's own folders. Everything the app keeps lives under its home,
// `HALVANE_HOME` when set, else `$XDG_DATA_HOME/halvane`, else
// `~/.local/share/halvane`. The environment is read on every call so that
// tests can point the home at a fresh folder.

#include <filesystem>

namespace platform::Sandbox {

std::filesystem::path home();
// `Documents/`, `Library/`, `Library/Caches/` and `tmp/` under the home; each
// call creates the folder when it is missing.
std::filesystem::path documents();
std::filesystem::path library();
std::filesystem::path caches();
std::filesystem::path temporary();

}  // namespace platform::Sandbox
