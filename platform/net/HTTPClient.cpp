#include "platform/net/HTTPClient.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/InjectedFailure.h"
#include "platform/foundation/Sandbox.h"
#include "platform/net/ContentDecoder.h"
#include "platform/net/ServiceRequestBounds.h"

namespace platform {

namespace detail {

struct Transfer {
  Transfer(HTTPRequest request, DispatchQueue queue, HTTPCompletion completion,
           std::optional<DispatchQueue> progressQueue = std::nullopt, ProgressHandler progress = nullptr)
      : request(std::move(request)),
        queue(std::move(queue)),
        completion(std::move(completion)),
        progressQueue(std::move(progressQueue)),
        progress(std::move(progress)) {}

  HTTPRequest request;
  DispatchQueue queue;
  HTTPCompletion completion;
  std::optional<DispatchQueue> progressQueue;
  ProgressHandler progress;
  bool reportsUpload = false;
  std::filesystem::path destination;  // empty unless downloading
  std::string temporaryPath;
  std::FILE* file = nullptr;
  std::uint64_t written = 0;  // bytes written to the file
  bool writeFailed = false;
  bool tooLarge = false;
  bool untrustedLength = false;
  bool unaskedPart = false;  // a part (206) of an answer that no range was asked for
  // The answer's content codings, undone here (libcurl's decoding takes a
  // compressed body cut short for a whole one): chosen at its body's first
  // byte, none for a body sent as is.
  bool decodingChosen = false;
  std::unique_ptr<detail::ContentDecoder> decoder;
  std::string decodingProblem;  // why the body could not be decoded

  std::atomic<bool> cancelled{false};

  // Worker-thread state.
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  HTTPResponse response;
  std::chrono::steady_clock::time_point lastActivity;
  curl_off_t lastReported = -1;
};

}  // namespace detail

namespace {

using detail::Transfer;

URLError error(URLErrorCode code, std::string message) { return URLError{code, std::move(message)}; }

detail::InjectedFailure syncFailure;

// A download's partial file: its destination's name followed by this and six
// letters or digits (mkstemp's). A person or the store may name a file so;
// what marks the file as a partial one is its mode (isPartialFileMode).
constexpr std::string_view kPartialFileMark = ".download-";
constexpr std::size_t kPartialFileUniqueLength = 6;

bool isPartialFileName(std::string_view name) {
  const std::size_t mark = name.rfind(kPartialFileMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  const std::string_view unique = name.substr(mark + kPartialFileMark.size());
  return unique.size() == kPartialFileUniqueLength && std::ranges::all_of(unique, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

// A partial file may be written by its owner alone, and not read, while its
// download writes it (the descriptor it writes through was opened before):
// no file the platform stores or a person keeps is so. Its owner can still
// open it to lock it, which the clean-up does. Earlier versions gave it no
// permission bits at all, which only root can open: such a file is a partial
// one too. The placed file is the user's alone to read and write.
constexpr mode_t kPartialFileMode = S_IWUSR;
constexpr mode_t kEarlierPartialFileMode = 0;
constexpr mode_t kPlacedFileMode = S_IRUSR | S_IWUSR;

bool isPartialFileMode(mode_t mode) {
  return (mode & 07777) == kPartialFileMode || (mode & 07777) == kEarlierPartialFileMode;
}

// The partial files of the downloads under way in this process. Each is
// locked (flock) while its download holds it, and marked as a partial file
// only once locked, so that another program on the same home never takes it
// for a leftover. Those still listed when the process exits are removed then,
// without waiting for their transfers: a download running at "quit" or
// SIGTERM leaves nothing beside its destination.
class PartialFiles {
 public:
  static PartialFiles& shared() {
    static PartialFiles* const files = [] {
      auto* made = new PartialFiles;  // reached by the exit handler, so never destroyed
      std::atexit([] { shared().removeAll(); });
      return made;
    }();
    return *files;
  }

  // A new partial file beside `destination` and its path; -1 (errno set)
  // when there can be none. It is marked as a partial file only when it could
  // be locked: one that cannot be (a file system without locks) stays
  // unmarked, which no clean-up takes, and is removed by this process alone.
  int create(const std::filesystem::path& destination, std::string& path) {
    std::lock_guard lock(mutex_);
    if (exiting_) {
      errno = ECANCELED;
      return -1;
    }
    path = destination.string() + std::string(kPartialFileMark) + std::string(kPartialFileUniqueLength, 'X');
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) (void)::fchmod(fd, kPartialFileMode);
    paths_.insert(path);
    return fd;
  }

  // Moves the file into place; on failure it is removed.
  std::error_code place(const std::string& path, const std::filesystem::path& destination) {
    std::lock_guard lock(mutex_);
    if (paths_.erase(path) == 0) return std::make_error_code(std::errc::operation_canceled);  // removed at exit
    std::error_code error;
    std::filesystem::rename(path, destination, error);
    if (error) {
      ::unlink(path.c_str());
      return error;
    }
    // Written to the disk before it was placed: the name it is placed under too.
    (void)syncFolderOf(destination);
    return error;
  }

  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (paths_.erase(path) != 0) ::unlink(path.c_str());
  }

 private:
  PartialFiles() = default;

  void removeAll() {
    std::lock_guard lock(mutex_);
    exiting_ = true;
    for (const std::string& path : paths_) ::unlink(path.c_str());
    paths_.clear();
  }

  std::mutex mutex_;
  std::set<std::string> paths_;
  bool exiting_ = false;
};

// Removes the file at `path` when it is a partial file left by a run that
// ended before its download did: a plain file of ours (a link is neither
// followed nor removed) with a partial file's mode, that no running download
// holds locked. The file is pinned without being opened for reading or
// writing (opening a FIFO or a device could block or act), then, once it is
// known to be a partial file of ours, opened again through the pin for
// writing, which its owner may, to lock it.
void removeIfLeftOver(const std::filesystem::path& path) {
  const int pinned = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (pinned < 0) return;
  struct stat opened{}, named{};
  if (::fstat(pinned, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
      && isPartialFileMode(opened.st_mode)) {
    const std::string reopened = "/proc/self/fd/" + std::to_string(pinned);
    // An earlier version's mark lets its owner open the file only once it
    // carries today's (an owner may always change a file's mode). A download
    // still writing it never reads its mode, and to the clean-up the file
    // stays a partial one.
    if ((opened.st_mode & 07777) == kEarlierPartialFileMode) (void)::chmod(reopened.c_str(), kPartialFileMode);
    const int fd = ::open(reopened.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev
          && named.st_ino == opened.st_ino)
        ::unlink(path.c_str());
      ::close(fd);
    }
  }
  ::close(pinned);
}

URLErrorCode codeForCurl(CURLcode code, long osErrno, const Transfer& transfer) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return URLErrorCode::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLErrorCode::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      return osErrno == ENETUNREACH || osErrno == ENETDOWN ? URLErrorCode::notConnectedToInternet
                                                           : URLErrorCode::cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return URLErrorCode::networkConnectionLost;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return URLErrorCode::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR: return URLErrorCode::secureConnectionFailed;
    case CURLE_URL_MALFORMAT: return URLErrorCode::badURL;
    case CURLE_UNSUPPORTED_PROTOCOL: return URLErrorCode::unsupportedURL;
    case CURLE_TOO_MANY_REDIRECTS: return URLErrorCode::httpTooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK: return URLErrorCode::cancelled;
    case CURLE_WRITE_ERROR:
      if (transfer.tooLarge) return URLErrorCode::dataLengthExceedsMaximum;
      // As a body short of its length (CURLE_PARTIAL_FILE) is.
      if (transfer.untrustedLength) return URLErrorCode::networkConnectionLost;
      if (transfer.unaskedPart) return URLErrorCode::badServerResponse;
      return transfer.writeFailed ? URLErrorCode::cannotWriteToFile : URLErrorCode::unknown;
    default: return URLErrorCode::unknown;
  }
}

// Refuses what must never be fetched: anything but an http or https address.
std::optional<URLError> checkURL(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return error(URLErrorCode::unknown, "out of memory");
  std::optional<URLError> problem;
  CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  char* scheme = nullptr;
  if (code == CURLUE_UNSUPPORTED_SCHEME) {
    problem = error(URLErrorCode::unsupportedURL, "only http and https addresses are fetched");
  } else if (code != CURLUE_OK || curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    problem = error(URLErrorCode::badURL, "not a valid address");
  } else if (std::strcmp(scheme, "http") != 0 && std::strcmp(scheme, "https") != 0) {
    problem = error(URLErrorCode::unsupportedURL, "only http and https addresses are fetched");
  }
  curl_free(scheme);
  curl_url_cleanup(parsed);
  return problem;
}

// A header field with a line break would write a header of its own.
std::optional<URLError> checkHeaders(const HTTPHeaders& headers) {
  for (const auto& [name, value] : headers.fields()) {
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return error(URLErrorCode::badURL, "header field \"" + name.substr(0, name.find_first_of("\r\n")) + "\" is malformed");
  }
  return std::nullopt;
}

void touch(Transfer& transfer) { transfer.lastActivity = std::chrono::steady_clock::now(); }

// The length an answer's Content-Length fields announce, into `length` (none
// without such a field); false when it cannot be trusted: a field that is not
// a decimal count libcurl can hold (it would then read to the end of the
// connection and take whatever came for the whole), or fields that disagree
// (it would go by the last). A count given more than once alike, in fields or
// in a list ("5, 5"), is one length.
bool readAnnouncedLength(const HTTPHeaders& headers, std::optional<std::uint64_t>& length) {
  length.reset();
  for (const auto& [name, value] : headers.fields()) {
    if (!equalsIgnoringCase(name, "Content-Length")) continue;
    std::string_view items = value;
    for (;;) {
      const std::size_t comma = items.find(',');
      std::string_view item = items.substr(0, comma);
      while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      std::uint64_t count = 0;
      const auto [end, problem] = std::from_chars(item.data(), item.data() + item.size(), count);
      if (item.empty() || problem != std::errc() || end != item.data() + item.size()
          || count > static_cast<std::uint64_t>(std::numeric_limits<curl_off_t>::max()) || (length && *length != count))
        return false;
      length = count;
      if (comma == std::string_view::npos) break;
      items.remove_prefix(comma + 1);
    }
  }
  return true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  touch(transfer);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    // The end of an answer's header: one whose length cannot be trusted is
    // refused, and a file that would be kept and that says it is over the cap
    // is refused before a byte of it is written.
    std::optional<std::uint64_t> announced;
    if (!readAnnouncedLength(transfer.response.headers, announced)) {
      transfer.untrustedLength = true;
      return 0;
    }
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (transfer.file != nullptr && transfer.request.maximumBodySize && status / 100 == 2 && announced
        && *announced > *transfer.request.maximumBodySize) {
      transfer.tooLarge = true;
      return 0;
    }
    // A part of the answer is no answer to a request for all of it.
    if (status == 206 && !transfer.request.headers.value("Range")) {
      transfer.unaskedPart = true;
      return 0;
    }
  } else if (line.starts_with("HTTP/")) {
    // A new response: after a redirect or an interim answer.
    transfer.response.headers.clear();
    transfer.decodingChosen = false;
    transfer.decoder.reset();
    transfer.decodingProblem.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    transfer.response.headers.add(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

// Keeps decoded bytes of the body, in memory or in the file; false when
// they cannot be kept.
bool keep(Transfer& transfer, std::string_view bytes) {
  if (transfer.file == nullptr) {
    if (transfer.request.maximumBodySize && transfer.response.body.size() + bytes.size() > *transfer.request.maximumBodySize) {
      transfer.tooLarge = true;
      return false;
    }
    transfer.response.body.append(bytes);
    return true;
  }
  if (transfer.request.maximumBodySize && transfer.written + bytes.size() > *transfer.request.maximumBodySize) {
    transfer.tooLarge = true;
    return false;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), transfer.file) != bytes.size()) {
    transfer.writeFailed = true;
    return false;
  }
  transfer.written += bytes.size();
  return true;
}

// Chooses how the answer's body is decoded, once; false (the problem kept)
// when its codings cannot be undone.
bool chooseDecoding(Transfer& transfer) {
  if (transfer.decodingChosen) return transfer.decodingProblem.empty();
  transfer.decodingChosen = true;
  auto decoder = detail::ContentDecoder::forAnswer(transfer.response.headers);
  if (!decoder) {
    transfer.decodingProblem = std::move(decoder.error());
    return false;
  }
  transfer.decoder = std::move(*decoder);
  return true;
}

// Whether the answer has a body to come, which may be empty only when it has
// no coding that changes it: not so for the answer to a HEAD, an interim
// answer, 204 and 304, nor when its length says it is empty.
bool bodyIsDue(const Transfer& transfer, long status) {
  if (transfer.request.method == "HEAD" || status / 100 == 1 || status == 204 || status == 304) return false;
  std::optional<std::uint64_t> announced;
  return !readAnnouncedLength(transfer.response.headers, announced) || announced != 0u;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto& transfer = *static_cast<Transfer*>(context);
  touch(transfer);
  const std::string_view bytes(data, size * count);
  if (!chooseDecoding(transfer)) return 0;
  if (!transfer.decoder) return keep(transfer, bytes) ? bytes.size() : 0;
  switch (transfer.decoder->feed(bytes, [&transfer](std::string_view decoded) { return keep(transfer, decoded); })) {
    case detail::ContentDecoder::Fed::taken: return bytes.size();
    case detail::ContentDecoder::Fed::badData: transfer.decodingProblem = "the answer's body is not in its content coding"; return 0;
    case detail::ContentDecoder::Fed::stopped: return 0;
  }
  return 0;
}

int onProgress(void* context, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded) {
  auto& transfer = *static_cast<Transfer*>(context);
  if (transfer.cancelled) return 1;
  curl_off_t done = transfer.reportsUpload ? uploaded : downloaded;
  curl_off_t total = transfer.reportsUpload ? uploadTotal : downloadTotal;
  if (done == transfer.lastReported) return 0;
  touch(transfer);
  transfer.lastReported = done;
  if (transfer.progress && transfer.progressQueue) {
    std::int64_t expected = total > 0 ? total : -1;
    transfer.progressQueue->async([progress = transfer.progress, done = std::int64_t(done), expected] { progress(done, expected); });
  }
  return 0;
}

}  // namespace

class HTTPClient::Impl {
 public:
  Impl() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    std::thread([this] { run(); }).detach();  // serves transfers for the life of the process
  }

  void add(std::shared_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    wake();
  }

  void wake() { curl_multi_wakeup(multi_); }

 private:
  [[noreturn]] void run() {
    for (;;) {
      startIncoming();
      stopCancelledAndIdle();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto found = active_.find(message->easy_handle);
        if (found == active_.end()) continue;
        std::shared_ptr<Transfer> transfer = found->second;
        finish(transfer, message->data.result);
      }
      curl_multi_poll(multi_, nullptr, 0, waitMilliseconds(), nullptr);
    }
  }

  int waitMilliseconds() const {
    auto now = std::chrono::steady_clock::now();
    auto wait = std::chrono::milliseconds(1000);
    for (const auto& [easy, transfer] : active_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(transfer->lastActivity + transfer->request.timeout - now);
      wait = std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1), wait);
    }
    return static_cast<int>(wait.count());
  }

  void startIncoming() {
    std::vector<std::shared_ptr<Transfer>> incoming;
    {
      std::lock_guard lock(mutex_);
      incoming.swap(incoming_);
    }
    for (auto& transfer : incoming) {
      if (transfer->cancelled) {
        complete(*transfer, std::unexpected(error(URLErrorCode::cancelled, "cancelled")));
        continue;
      }
      if (!configure(*transfer)) {
        complete(*transfer, std::unexpected(error(URLErrorCode::unknown, "cannot set up the transfer")));
        continue;
      }
      touch(*transfer);
      curl_multi_add_handle(multi_, transfer->easy);
      active_.emplace(transfer->easy, std::move(transfer));
    }
  }

  void stopCancelledAndIdle() {
    auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<std::shared_ptr<Transfer>, URLError>> stopped;
    for (const auto& [easy, transfer] : active_) {
      if (transfer->cancelled)
        stopped.emplace_back(transfer, error(URLErrorCode::cancelled, "cancelled"));
      else if (now - transfer->lastActivity >= transfer->request.timeout)
        stopped.emplace_back(transfer, error(URLErrorCode::timedOut, "the request timed out"));
    }
    for (auto& [transfer, reason] : stopped) {
      detach(*transfer);
      complete(*transfer, std::unexpected(std::move(reason)));
    }
  }

  bool configure(Transfer& transfer) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return false;
    transfer.easy = easy;
    const HTTPRequest& request = transfer.request;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followsRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Compressed bodies are decoded here, not by libcurl, which takes one
    // cut short for a whole one.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, detail::ContentDecoder::kAcceptedCodings);
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // The overall deadline, when the request has one, besides the idle
    // time-out checked by the worker.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(0, request.deadline.count())));
    if (request.lowSpeedFloor && request.lowSpeedFloor->bytesPerSecond > 0 && request.lowSpeedFloor->window.count() > 0) {
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(request.lowSpeedFloor->bytesPerSecond));
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedFloor->window.count()));
    }

    const std::string& method = request.method;
    // libcurl sends a request again, on a new connection, when the reused
    // connection it went out on dies before any answer; only a request on a
    // fresh connection is never sent twice.
    if (!request.resendable.value_or(method == "GET" || method == "HEAD" || method == "OPTIONS"))
      curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    bool sendsBody = !request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !sendsBody) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method != "POST") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (sendsBody && method != "HEAD") {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }
    for (const auto& [name, value] : request.headers.fields()) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;  // "Name;" sends an empty field
      transfer.headerList = curl_slist_append(transfer.headerList, line.c_str());
    }
    if (!request.headers.value("Expect")) transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
    return true;
  }

  void detach(Transfer& transfer) {
    curl_multi_remove_handle(multi_, transfer.easy);
    active_.erase(transfer.easy);
  }

  void finish(const std::shared_ptr<Transfer>& transfer, CURLcode code) {
    detach(*transfer);
    if (code != CURLE_OK) {
      long osErrno = 0;
      curl_easy_getinfo(transfer->easy, CURLINFO_OS_ERRNO, &osErrno);
      std::string message = curl_easy_strerror(code);
      if (transfer->tooLarge)
        message = "the answer is too large (over " + std::to_string(*transfer->request.maximumBodySize) + " bytes)";
      if (transfer->untrustedLength) message = "the answer's length cannot be trusted (Content-Length)";
      if (transfer->unaskedPart) message = "a part of the answer (206) came for a request for all of it";
      if (!transfer->decodingProblem.empty()) message = transfer->decodingProblem;
      complete(*transfer, std::unexpected(error(codeForCurl(code, osErrno, *transfer), std::move(message))));
      return;
    }
    long status = 0;
    char* url = nullptr;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    // A compressed body that never began, or never reached its end, is cut
    // short, as a body short of its length is.
    if (bodyIsDue(*transfer, status)) {
      if (!chooseDecoding(*transfer)) {
        complete(*transfer, std::unexpected(error(URLErrorCode::unknown, transfer->decodingProblem)));
        return;
      }
      if (transfer->decoder && !transfer->decoder->ended()) {
        complete(*transfer, std::unexpected(error(URLErrorCode::networkConnectionLost, "the answer's compressed body was cut short")));
        return;
      }
    }
    curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &url);
    transfer->response.statusCode = static_cast<int>(status);
    if (url != nullptr) transfer->response.url = url;
    complete(*transfer, std::move(transfer->response));
  }

  // Releases the transfer's resources, places or drops a downloaded file,
  // and queues the completion. The completion and the progress handler go to
  // their queues, which release what they hold (a screen's views), whichever
  // thread ends the transfer.
  static void complete(Transfer& transfer, HTTPResult result) {
    if (transfer.easy != nullptr) curl_easy_cleanup(transfer.easy);
    transfer.easy = nullptr;
    curl_slist_free_all(transfer.headerList);
    transfer.headerList = nullptr;
    if (transfer.file != nullptr) {
      if (result && result->statusCode / 100 == 2) {
        if (std::optional<std::string> failed = closeFinishedFile(transfer)) {
          PartialFiles::shared().remove(transfer.temporaryPath);
          result = std::unexpected(error(URLErrorCode::cannotWriteToFile, std::move(*failed)));
        } else if (std::error_code failed = PartialFiles::shared().place(transfer.temporaryPath, transfer.destination)) {
          result = std::unexpected(error(URLErrorCode::cannotWriteToFile, "cannot move the file into place: " + failed.message()));
        }
      } else {
        PartialFiles::shared().remove(transfer.temporaryPath);
        std::fclose(transfer.file);
        transfer.file = nullptr;
      }
    }
    transfer.queue.async([completion = std::exchange(transfer.completion, nullptr), result = std::move(result)]() mutable {
      completion(std::move(result));
    });
    ProgressHandler progress = std::exchange(transfer.progress, nullptr);
    if (transfer.progressQueue) releaseOn(*transfer.progressQueue, std::move(progress));
  }

  // Closes a download's finished file once it is on the disk: its data
  // written, the partial file's mark taken off (unmarked, it is no leftover
  // to another program's clean-up once closed), written back (fsync) and
  // closed, each checked, since a network file system or a quota may report
  // a failure only at the last two. Gives why it failed.
  static std::optional<std::string> closeFinishedFile(Transfer& transfer) {
    std::FILE* file = std::exchange(transfer.file, nullptr);
    const int fd = ::fileno(file);
    std::optional<std::string> failed;
    if (std::fflush(file) != 0)
      failed = std::string("cannot write the file: ") + std::strerror(errno);
    else if (::fchmod(fd, kPlacedFileMode) != 0)
      failed = std::string("cannot set the file's mode: ") + std::strerror(errno);
    else if (syncFailure.fails(transfer.destination) || ::fsync(fd) != 0)
      failed = std::string("cannot write the file to the disk: ") + std::strerror(errno);
    if (std::fclose(file) != 0 && !failed) failed = std::string("cannot close the file: ") + std::strerror(errno);
    return failed;
  }

  CURLM* multi_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Transfer>> incoming_;
  std::map<CURL*, std::shared_ptr<Transfer>> active_;

  friend class platform::HTTPClient;
};

void HTTPTask::cancel() const {
  if (!transfer_) return;
  transfer_->cancelled = true;
  HTTPClient::shared().impl_->wake();
}

HTTPClient::HTTPClient() : impl_(new Impl) {}

HTTPClient& HTTPClient::shared() {
  static auto* client = new HTTPClient;  // its worker thread runs for the life of the process
  return *client;
}

HTTPTask HTTPClient::start(std::shared_ptr<detail::Transfer> transfer) {
  std::optional<URLError> problem = checkURL(transfer->request.url);
  if (!problem) problem = checkHeaders(transfer->request.headers);
  if (problem) {
    Impl::complete(*transfer, std::unexpected(std::move(*problem)));
    return HTTPTask();
  }
  if (!transfer->destination.empty()) {
    (void)Sandbox::createPrivateFolders(transfer->destination.parent_path());
    int fd = PartialFiles::shared().create(transfer->destination, transfer->temporaryPath);
    transfer->file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (transfer->file == nullptr) {
      std::string message = "cannot create a file beside " + transfer->destination.string() + ": " + std::strerror(errno);
      if (fd >= 0) {
        PartialFiles::shared().remove(transfer->temporaryPath);
        ::close(fd);
      }
      Impl::complete(*transfer, std::unexpected(error(URLErrorCode::cannotCreateFile, std::move(message))));
      return HTTPTask();
    }
  }
  HTTPTask task(transfer);
  impl_->add(std::move(transfer));
  return task;
}

namespace {

// The answer of a request sent with `send` is held in memory: one that names
// no deadline of its own gets the one in force for such answers, so that a
// server that trickles it cannot hold the request open for ever.
HTTPRequest withHeldAnswerDeadline(HTTPRequest request) {
  if (request.deadline <= std::chrono::milliseconds(0)) request.deadline = serviceRequestBounds().deadline;
  return request;
}

}  // namespace

HTTPTask HTTPClient::send(HTTPRequest request, DispatchQueue queue, HTTPCompletion completion) {
  return start(std::make_shared<Transfer>(withHeldAnswerDeadline(std::move(request)), std::move(queue), std::move(completion)));
}

HTTPTask HTTPClient::send(HTTPRequest request, DispatchQueue progressQueue, ProgressHandler progress, DispatchQueue queue,
                          HTTPCompletion completion) {
  return start(std::make_shared<Transfer>(withHeldAnswerDeadline(std::move(request)), std::move(queue), std::move(completion),
                                          std::move(progressQueue), std::move(progress)));
}

HTTPTask HTTPClient::upload(HTTPRequest request, const MultipartForm& form, DispatchQueue progressQueue,
                            ProgressHandler progress, DispatchQueue queue, HTTPCompletion completion) {
  if (request.method == "GET") request.method = "POST";
  request.headers.set("Content-Type", form.contentType());
  request.body = form.body();
  auto transfer = std::make_shared<Transfer>(std::move(request), std::move(queue), std::move(completion),
                                             std::move(progressQueue), std::move(progress));
  transfer->reportsUpload = true;
  return start(std::move(transfer));
}

HTTPTask HTTPClient::download(HTTPRequest request, std::filesystem::path destination, DispatchQueue progressQueue,
                              ProgressHandler progress, DispatchQueue queue, HTTPCompletion completion) {
  if (!request.maximumBodySize) request.maximumBodySize = serviceRequestBounds().maximumDownloadSize;
  auto transfer = std::make_shared<Transfer>(std::move(request), std::move(queue), std::move(completion),
                                             std::move(progressQueue), std::move(progress));
  if (std::optional<std::string> problem = downloadDestinationProblem(destination)) {
    Impl::complete(*transfer, std::unexpected(error(URLErrorCode::cannotCreateFile, std::move(*problem))));
    return HTTPTask();
  }
  transfer->destination = std::move(destination);
  return start(std::move(transfer));
}

std::optional<std::string> downloadDestinationProblem(const std::filesystem::path& destination) {
  namespace fs = std::filesystem;
  if (destination.empty()) return "no path to store at";
  // "folder/", "folder/." and "folder/..": a file can be stored at none.
  if (const auto name = destination.filename(); name.empty() || name == "." || name == "..")
    return "cannot store at " + destination.string() + ": the path names a folder, not a file";
  std::error_code error;
  switch (fs::symlink_status(destination, error).type()) {
    // What cannot be told (a folder that may not be searched...) is left to
    // the file's creation to report.
    case fs::file_type::none:
    case fs::file_type::not_found:
    case fs::file_type::regular:
    case fs::file_type::symlink: return std::nullopt;
    case fs::file_type::directory: return "cannot store at " + destination.string() + ": a folder, not a file";
    default: return "cannot store at " + destination.string() + ": not a file";
  }
}

void setDownloadSyncFailureForTesting(std::optional<std::filesystem::path> destination, int error) {
  syncFailure.set(std::move(destination), error);
}

void removePartialDownloads(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The folder itself may be a link (the app writes through it); links
  // within it are not followed.
  if (!fs::is_directory(folder, error)) return;
  fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    if (entry->symlink_status(ignored).type() == fs::file_type::regular && isPartialFileName(entry->path().filename().string()))
      removeIfLeftOver(entry->path());
  }
}

}  // namespace platform
