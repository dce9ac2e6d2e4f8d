#pragma once
// Writes a whole file so that readers see either the old or the new content:
// the data goes to a temporary file in the same folder, is flushed, and is then
// renamed over the target.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes `data` to `path` atomically with the given permission bits.
// Gives a readable reason on failure; the previous file is then untouched.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                                                     std::filesystem::perms mode);

// Reads a whole file; nothing when it does not exist or cannot be read.
std::expected<std::string, std::string> readWholeFile(const std::filesystem::path& path);

}  // namespace platform
