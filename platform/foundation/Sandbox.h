#pragma once
// The application's own folders. Everything the app keeps lives under its home,
// `HALVANE_HOME` when set, else `$XDG_DATA_HOME/halvane`, else
// `~/.local/share/halvane`. The environment is read on every call so that
// tests can point the home at a fresh folder. Folders made here are their
// owner's only (mode 0700), and so are the home's folders they pass through.

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform::Sandbox {

// The home, or why there is none: with none of the three variables set there
// is no private place for the app's data, and no shared folder stands in.
std::expected<std::filesystem::path, std::string> locateHome();
// locateHome's folder. Without one the program refuses to go on: it prints
// the reason on stderr and exits with status 1.
std::filesystem::path home();
// Makes the folder and every missing folder above it, each its owner's only
// (mode 0700): the app's folders hold personal data. Within the home, the
// folder, the home and every folder between them become 0700 whether new or
// not (an earlier version left some open to others); a link inside the home
// is not followed, and nothing outside the home changes mode. The error when
// the folder is not there afterwards.
std::error_code createPrivateFolders(const std::filesystem::path& folder);
// Makes the home and the folders the app makes in it (`Documents`,
// `Library`, `tmp` and every folder below them) their owner's only, as the
// folders asked for above are. Run at launch, so that folders an earlier
// version left open to others do not stay so until their next use. Other
// folders in the home are left as they are and not walked; links are not
// followed, files keep their modes, and a folder of another owner keeps its
// own.
void makeHomePrivate();
// `Documents/`, `Library/`, `Library/Caches/` and `tmp/` under the home; each
// call creates the folder when it is missing.
std::filesystem::path documents();
std::filesystem::path library();
std::filesystem::path caches();
std::filesystem::path temporary();

}  // namespace platform::Sandbox
