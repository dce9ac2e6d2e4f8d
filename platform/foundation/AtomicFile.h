#pragma once
// Writes a whole file so that readers see either the old or the new content:
// the data goes to a temporary file in the same folder, is flushed, and is then
// renamed over the target.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes `data` to `path` atomically with the given permission bits.
// Gives a readable reason on failure; the previous file is then untouched.
// Once renamed into place, the file's folder is written to the disk as well,
// so that after a power loss the change (a removal, say) does not come back;
// a folder that cannot be is logged, the change being made all the same.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                                                     std::filesystem::perms mode);

// The longest name a file may have for writeFileAtomically and setAside to
// work on it: beside it they make names with a suffix (a temporary one, or
// ".corrupt" up to ".corrupt.999"), and none of these may pass NAME_MAX.
std::size_t longestWritableFileName();

// After a file is renamed into place (or out of the way): writes the entries
// of the folder holding `path` to the disk (fsync), so that the change
// outlasts a power loss. A folder that cannot be is logged, the change being
// made all the same; false then.
bool syncFolderOf(const std::filesystem::path& path);

// 64 MiB: far above any file the app reads whole, its own files in its home
// (the keychain, the settings) and its resources (strings tables, nibs, info
// file, pages: kilobytes). What the home's files hold comes from answers
// capped at 8 MiB, and JSON text escapes each byte into a few at most.
inline constexpr std::uintmax_t kMaxWholeFileBytes = std::uintmax_t{64} << 20;

// Reads a whole regular file of at most kMaxWholeFileBytes; nothing when it
// does not exist or cannot be read (a folder in its place, a refused
// permission, an I/O error), with the reason: "cannot open PATH: ..." or
// "cannot read PATH: ...". Nothing is waited on and nothing unbounded read:
// a FIFO, device or socket is refused ("cannot read PATH: not a regular
// file"), and so is a longer file ("cannot read PATH: larger than M bytes"),
// even one that grows while it is read. A link is followed.
std::expected<std::string, std::string> readWholeFile(const std::filesystem::path& path);
// The same for a file of the app's own that may rightly be missing: none
// when nothing is there; an error when something is there but cannot be
// read, or when whether it is there cannot be told. A link in its place is
// never followed ("cannot open PATH: a link, not followed"), dangling or not.
std::expected<std::optional<std::string>, std::string> readFileIfPresent(const std::filesystem::path& path);

// Tests: every later readWholeFile of `path` fails with the system error
// `error` (EIO, EACCES...), as a failing disk would, until this is called
// with none. The tests run as root, whom no file mode keeps out.
void setReadFailureForTesting(std::optional<std::filesystem::path> path, int error = 0);
// Tests: every later writeFileAtomically of `path` fails with the system
// error `error` (EROFS, ENOSPC...) and leaves the file as it was, as on a
// read-only or full file system, until this is called with none.
void setWriteFailureForTesting(std::optional<std::filesystem::path> path, int error = 0);
// Tests: every later syncFolderOf a file in `folder` fails with `error` (EIO...), as
// on a failing disk, until this is called with none.
void setFolderSyncFailureForTesting(std::optional<std::filesystem::path> folder, int error = 0);
// Tests: every later setAside of `path` fails with `error` (EPERM...), as on
// a file system that refuses both the rename and the link, until this is
// called with none.
void setSetAsideFailureForTesting(std::optional<std::filesystem::path> path, int error = 0);

// Tests: the steps the app's stores make on their files: a whole read
// (readWholeFile, readFileIfPresent), an atomic write and a lock taken
// (FileLock). Each is asked of the hook first, with its file: a non-zero
// system error fails the step as the disk would (EIO, EROFS...), and for a
// lock EWOULDBLOCK fails it as another holder's would, without waiting; 0
// makes it. None removes the hook.
enum class FileStep { read, write, lock };
using FileStepHook = std::function<int(FileStep step, const std::filesystem::path& file)>;
void setFileStepHookForTesting(FileStepHook hook);

// Moves a file whose content cannot be used out of the way, keeping it for
// inspection: renamed to "<file>.corrupt", or when that name is taken to
// "<file>.corrupt.1", ".corrupt.2"... so that no earlier copy is ever
// replaced. Gives the new name, or why the file could not be moved.
std::expected<std::filesystem::path, std::string> setAside(const std::filesystem::path& path);
// The same for a file only part of which cannot be used, which stays in
// place: `content`, what it held when read, is kept under the first free
// set-aside name beside it, with the permission bits `mode`. Gives that name,
// or why nothing could be kept.
std::expected<std::filesystem::path, std::string> setAsideCopy(const std::filesystem::path& path, std::string_view content,
                                                              std::filesystem::perms mode);

// Writes `data` over `path` as writeFileAtomically does. With `original`
// (what the file held when read, which `data` does not keep whole: a key
// named twice, a number no double holds), that is first kept under a
// set-aside name (setAsideCopy, with `mode`): no write happens without the
// copy, and a failed write removes it. Gives the copy's name when one was
// made.
std::expected<std::optional<std::filesystem::path>, std::string> writeFileAtomicallyKeeping(
    const std::filesystem::path& path, std::string_view data, std::filesystem::perms mode,
    std::optional<std::string_view> original);

// Reads a whole regular file of at most `maxBytes` bytes, for files a user
// names. Nothing is waited on and nothing unbounded is read: a folder, FIFO,
// device or socket is refused like a missing or unreadable file ("PATH:
// cannot open"), and a longer file ("PATH: file too large (N bytes, at most
// M)") before its content is read.
std::expected<std::string, std::string> readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

// A regular file opened for writing, for the home's files and for files a
// user names. Opening never waits (a FIFO without a reader, a device): what
// is not a regular file is refused ("cannot write PATH: not a regular
// file") before anything is written or truncated; other failures give
// "cannot open PATH: ...". `flags` are open(2)'s: O_WRONLY or O_RDWR, with
// O_CREAT, O_APPEND or O_TRUNC as wanted; `mode` applies to a file created.
class WritableFile {
 public:
  static std::expected<WritableFile, std::string> open(const std::filesystem::path& path, int flags,
                                                       std::filesystem::perms mode);
  WritableFile(WritableFile&& other) noexcept;
  WritableFile& operator=(WritableFile&& other) noexcept;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  ~WritableFile();

  int descriptor() const { return fd_; }
  // Writes all of `data`, or says why not ("cannot write PATH: ..."): a full
  // disk, the file size limit, an I/O error. Part of it may then be written.
  std::expected<void, std::string> write(std::string_view data);
  // Closes the file, reporting an error the system kept until then.
  std::expected<void, std::string> close();

 private:
  WritableFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

// Writes `data` as the whole content of the regular file at `path` (created
// with `mode` when missing), in place; the reasons are WritableFile's.
std::expected<void, std::string> writeRegularFile(const std::filesystem::path& path, std::string_view data,
                                                  std::filesystem::perms mode);

}  // namespace platform
