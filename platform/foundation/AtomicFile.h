#pragma once
// Writes a whole file so that readers see either the old or the new content:
// the data goes to a temporary file in the same folder, is flushed, and is then
// renamed over the target.

#include <cstdint>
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

// Reads a whole regular file of at most `maxBytes` bytes, for files a user
// names. Nothing is waited on and nothing unbounded is read: a folder, FIFO,
// device or socket is refused like a missing or unreadable file ("PATH:
// cannot open"), and a longer file ("PATH: file too large (N bytes, at most
// M)") before its content is read.
std::expected<std::string, std::string> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

}  // namespace platform
