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

}  // namespace platform
