#include "platform/foundation/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string systemError(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                                                     std::filesystem::perms mode) {
  std::string temp = path.string() + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(systemError("cannot create", temp));
  auto fail = [&](std::string_view what) {
    std::string reason = systemError(what, temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(reason));
  };
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("cannot set mode of");
  std::size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush");
  if (::close(fd) != 0) {
    std::string reason = systemError("cannot close", temp);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(reason));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    std::string reason = systemError("cannot replace", path);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(reason));
  }
  return {};
}

std::expected<std::string, std::string> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(systemError("cannot open", path));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return std::unexpected(systemError("cannot read", path));
  return std::move(content).str();
}

std::expected<std::string, std::string> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  const std::string cannotOpen = path.string() + ": cannot open";
  // O_NONBLOCK: opening a FIFO without a writer must not wait for one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(cannotOpen);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(cannotOpen);
  auto tooLarge = [&](std::uintmax_t size) {
    return std::unexpected(path.string() + ": file too large (" + std::to_string(size) + " bytes, at most " +
                           std::to_string(maxBytes) + ")");
  };
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > maxBytes) return tooLarge(size);
  // The file may grow while it is read: never read past the cap.
  std::string content(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == content.size()) {
      if (content.size() > maxBytes) return tooLarge(content.size());
      content.resize(content.size() + 4096);
    }
    const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(path.string() + ": cannot read");
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  if (filled > maxBytes) return tooLarge(filled);
  return content;
}

}  // namespace platform
