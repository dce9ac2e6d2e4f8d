#pragma once
// HTTP and HTTPS over libcurl.
//
// One worker thread runs every transfer. Only http and https addresses are
// fetched, also across redirects (which are followed); TLS certificates and
// host names are always verified. Each call gives back a task handle that
// can cancel the transfer; the completion is called exactly once, on the
// queue the caller names, with the response (whatever its status) or a
// URLError (cancelled, timed out, cannot connect...). The completion and the
// progress handler are released on their queues, never on the worker. A
// transfer times out when no data moves for the request's timeout, when it
// has not ended by its deadline (if it has one), and when it stays below its
// low-speed floor (if it has one). A body over the request's maximum, counted after
// decompression, stops the transfer at once: it is never held in full. An
// answer whose length cannot be trusted (a Content-Length that is no count a
// transfer can hold, or two that disagree) fails with networkConnectionLost,
// as one whose body falls short of its length does, and as one whose
// compressed body (gzip or deflate, the codings asked for and decoded) never
// reaches its stream's end does; a body in another coding, or not in its
// coding, fails. A part of an answer (206) to a request that asked for no
// range fails with badServerResponse. A request that may not be resent goes
// out on a fresh connection, so that it is sent once.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/HTTPMessage.h"
#include "platform/net/MultipartForm.h"
#include "platform/net/URLError.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

using HTTPResult = std::expected<HTTPResponse, URLError>;
using HTTPCompletion = std::function<void(HTTPResult)>;
// Bytes done so far and bytes expected in all, -1 while that is unknown.
using ProgressHandler = std::function<void(std::int64_t done, std::int64_t expected)>;

namespace detail {
struct Transfer;
}

class HTTPTask {
 public:
  HTTPTask() = default;
  // Stops the transfer; its completion then gets URLErrorCode::cancelled
  // unless it has already been called.
  void cancel() const;

 private:
  friend class HTTPClient;
  explicit HTTPTask(std::shared_ptr<detail::Transfer> transfer) : transfer_(std::move(transfer)) {}
  std::shared_ptr<detail::Transfer> transfer_;
};

class HTTPClient {
 public:
  static HTTPClient& shared();

  // The response's body is held in memory: a request without a deadline of
  // its own gets the one in force for such answers (ServiceRequestBounds.h).
  HTTPTask send(HTTPRequest request, DispatchQueue queue, HTTPCompletion completion);
  // The same, reporting bytes received on `progressQueue`.
  HTTPTask send(HTTPRequest request, DispatchQueue progressQueue, ProgressHandler progress, DispatchQueue queue,
                HTTPCompletion completion);

  // Sends the form as the body (method POST unless the request names another
  // than GET), reporting bytes sent on `progressQueue`.
  HTTPTask upload(HTTPRequest request, const MultipartForm& form, DispatchQueue progressQueue, ProgressHandler progress,
                  DispatchQueue queue, HTTPCompletion completion);

  // Writes the body to a temporary file beside `destination` (creating its
  // folders) and moves it into place only when the status is 2xx, once it is
  // on the disk (fsync); otherwise any file already at `destination` is left
  // untouched. A destination that is empty or names a folder ("x/"), or
  // where something other than a file or a link stands (a folder, a FIFO, a
  // device), is refused before anything is fetched
  // (downloadDestinationProblem); a link there is
  // replaced, never followed. The response's body is empty. Bytes received
  // are reported on `progressQueue`. The request's maximum body size (the
  // download cap in force when it names none) bounds the bytes written,
  // decompressed bytes counted; a 2xx answer whose Content-Length is over it
  // is refused before a byte is written. Whatever ends the transfer short
  // (the cap, an error, a cancel, the process exiting) removes the temporary
  // file.
  HTTPTask download(HTTPRequest request, std::filesystem::path destination, DispatchQueue progressQueue,
                    ProgressHandler progress, DispatchQueue queue, HTTPCompletion completion);

  class Impl;

 private:
  friend class HTTPTask;
  HTTPClient();
  HTTPTask start(std::shared_ptr<detail::Transfer> transfer);
  Impl* impl_;
};

// Why a download cannot store at `destination`, before anything is fetched:
// "cannot store at PATH: a folder, not a file" and the like for what stands
// there and is neither a file nor a link, "cannot store at PATH: the path
// names a folder, not a file" for a path whose last part is empty, "." or
// "..", or "no path to store at"; none when it can (nothing there, a file, a
// link).
std::optional<std::string> downloadDestinationProblem(const std::filesystem::path& destination);

// Tests: every later download to `destination` fails where its finished
// file is flushed to the disk (fsync), with the system error `error` (EIO,
// EDQUOT...), as a network file system or a quota may report only then,
// until this is called with none.
void setDownloadSyncFailureForTesting(std::optional<std::filesystem::path> destination, int error = 0);

// Removes, anywhere under `folder`, the temporary files that downloads of a
// run that ended before them left beside their destinations: plain files of
// this user named `<name>.download-` and six letters or digits that carry the
// mark a download gives its partial file (write permission for its owner
// alone, or no permission bits, as earlier versions gave) and that no running
// download holds. A file only named alike is kept. The folder may be a link
// (the app writes through it); links within it are neither followed nor
// removed.
void removePartialDownloads(const std::filesystem::path& folder);

}  // namespace platform
