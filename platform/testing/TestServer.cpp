/*
 * Runs two loopback test servers on threads of their own, plus helpers that build compressed
 * bodies. TestServer wraps an httplib server, plain or TLS with a certificate made per instance.
 * For every path and method it records the request under a mutex and replies with the answer
 * scripted for that path; delays and trickles wait on a condition variable the destructor signals.
 * RawAnswerServer accepts one connection at a time, reads its header, writes fixed bytes back and
 * stops when a byte reaches its pipe.
 */
#include "platform/testing/TestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <stdexcept>
#include <thread>

namespace platform {

namespace {

// A key and a certificate for 127.0.0.1 signed by that same key.
std::unique_ptr<httplib::Server> makeSelfSignedServer() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  if (key == nullptr || certificate == nullptr) throw std::runtime_error("test server: cannot make a key");
  // Version 2 is X.509 v3, since the field counts from zero; validity runs from an hour ago to a
  // day ahead.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // The issuer is the subject itself, which makes the certificate self-signed.
  X509_set_issuer_name(certificate, name);
  X509_sign(certificate, key, EVP_sha256());
  auto server = std::make_unique<httplib::SSLServer>(certificate, key);
  X509_free(certificate);
  EVP_PKEY_free(key);
  if (!server->is_valid()) throw std::runtime_error("test server: cannot set up TLS");
  return server;
}

}  // namespace

std::string gzipped(std::string_view text, std::size_t spaces) {
  httplib::detail::gzip_compressor compressor;
  std::string compressed;
  auto collect = [&compressed](const char* data, std::size_t length) {
    compressed.append(data, length);
    return true;
  };
  // Text and spaces go through one gzip stream in blocks of at most 1 MiB, so a huge inflated size
  // never needs that much memory: for 3,000,000 spaces the loop compresses 1,048,576, 1,048,576
  // and then 902,848 bytes, marking only the last call final; with no spaces the text alone is
  // final.
  const std::string block(std::size_t{1} << 20, ' ');
  bool written = compressor.compress(text.data(), text.size(), spaces == 0, collect);
  while (written && spaces > 0) {
    const std::size_t length = std::min(spaces, block.size());
    spaces -= length;
    written = compressor.compress(block.data(), length, spaces == 0, collect);
  }
  if (!written) throw std::runtime_error("test server: cannot compress");
  return compressed;
}

std::string deflated(std::string_view text, bool raw) {
  // Negative window bits make zlib write bare deflate data without header or checksum; positive
  // ones wrap it in the zlib format.
  z_stream stream{};
  if (::deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, raw ? -MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("test server: cannot compress");
  // deflateBound is the most output this input can need, so one deflate call with Z_FINISH is
  // expected to end the stream.
  std::string compressed(::deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int result = ::deflate(&stream, Z_FINISH);
  compressed.resize(stream.total_out);
  ::deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("test server: cannot compress");
  return compressed;
}

// State shared by the test thread and the server's worker threads; answers, captured and stopped
// are touched only under mutex.
struct TestServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::string scheme = "http";
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  std::condition_variable stopping;
  bool stopped = false;
  std::map<std::string, ScriptedAnswer> answers;
  std::vector<CapturedRequest> captured;

  // Records the request; `reader` is given for methods with a body, which
  // is then read here so that multipart parts keep their order.
  void handle(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader* reader) {
    CapturedRequest record;
    record.method = request.method;
    record.path = request.path;
    record.query = request.params;
    for (const auto& [name, value] : request.headers) record.headers.add(name, value);
    record.body = request.body;
    // The header callback opens a part and the data callback appends to the last one opened, so
    // content lands in the part whose header preceded it.
    if (reader != nullptr && request.is_multipart_form_data()) {
      (*reader)(
          [&](const httplib::MultipartFormData& header) {
            record.parts.push_back(CapturedPart{header.name, header.filename, header.content_type, {}});
            return true;
          },
          [&](const char* data, std::size_t length) {
            record.parts.back().content.append(data, length);
            return true;
          });
    } else if (reader != nullptr) {
      (*reader)([&](const char* data, std::size_t length) {
        record.body.append(data, length);
        return true;
      });
    }
    if (request.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
      httplib::detail::parse_query_text(record.body, record.form);

    // A found answer is copied over this default, so its body can be moved into the trickle
    // provider without touching the stored script.
    ScriptedAnswer answer(404, {}, "not scripted");
    {
      std::unique_lock lock(mutex);
      captured.push_back(std::move(record));
      if (auto found = answers.find(request.path); found != answers.end()) answer = found->second;
      // wait_for releases the lock while waiting, so other requests and the test thread still
      // reach the mutex; the predicate ends the wait once the destructor sets stopped.
      if (answer.delay.count() > 0) stopping.wait_for(lock, answer.delay, [this] { return stopped; });
    }
    response.status = answer.status;
    // Content-Type is kept out of the copied headers because set_content and the chunked provider
    // take it as an argument; it defaults to text/plain.
    std::string contentType = answer.headers.value("Content-Type").value_or("text/plain");
    for (const auto& [name, value] : answer.headers.fields())
      if (!equalsIgnoringCase(name, "Content-Type")) response.set_header(name, value);
    if (answer.trickle.count() <= 0) {
      response.set_content(answer.body, contentType);
      return;
    }
    response.set_chunked_content_provider(
        contentType, [this, body = std::move(answer.body), trickle = answer.trickle](std::size_t sent, httplib::DataSink& sink) {
          if (sent >= body.size()) {
            sink.done();
            return true;
          }
          std::unique_lock lock(mutex);
          if (stopping.wait_for(lock, trickle, [this] { return stopped; })) return false;
          lock.unlock();
          return sink.write(body.data() + sent, 1);
        });
  }
};

TestServer::TestServer(Transport transport) : impl_(std::make_unique<Impl>()) {
  if (transport == Transport::selfSignedHttps) {
    impl_->server = makeSelfSignedServer();
    impl_->scheme = "https";
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  // Handlers hold the raw Impl pointer, which stays valid because the destructor joins the
  // listening thread before impl_ is freed.
  auto handler = [impl = impl_.get()](const httplib::Request& request, httplib::Response& response) {
    impl->handle(request, response, nullptr);
  };
  auto readingHandler = [impl = impl_.get()](const httplib::Request& request, httplib::Response& response,
                                             const httplib::ContentReader& reader) {
    impl->handle(request, response, &reader);
  };
  impl_->server->Get(".*", handler);
  impl_->server->Post(".*", readingHandler);
  impl_->server->Put(".*", readingHandler);
  impl_->server->Patch(".*", readingHandler);
  impl_->server->Delete(".*", handler);
  impl_->server->Options(".*", handler);
  // One request per connection, so that stopping never waits for idle
  // keep-alive connections.
  impl_->server->set_keep_alive_max_count(1);
  impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  impl_->thread = std::thread([impl = impl_.get()] { impl->server->listen_after_bind(); });
  // The server can only be stopped once it runs, so wait for that (briefly).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!impl_->server->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

// stopped is set under the lock before notify_all, so handlers in a delay or trickle return;
// stop() then ends listen_after_bind so the thread can be joined.
TestServer::~TestServer() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = true;
  }
  impl_->stopping.notify_all();
  impl_->server->stop();
  impl_->thread.join();
}

int TestServer::port() const { return impl_->port; }

std::string TestServer::url(std::string_view path) const {
  return impl_->scheme + "://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

void TestServer::answer(std::string path, ScriptedAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->answers[std::move(path)] = std::move(answer);
}

std::vector<CapturedRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->captured;
}

std::size_t TestServer::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->captured.size();
}

struct RawAnswerServer::Impl {
  std::string answer;
  int listener = -1;
  int stopPipe[2] = {-1, -1};
  int port = 0;
  std::thread thread;

  // Serves one connection at a time until the stop pipe is written.
  void serve() {
    for (;;) {
      pollfd waiting[] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
      // No timeout: an error or a byte on the stop pipe ends serving, even with a connection
      // pending.
      if (::poll(waiting, 2, -1) < 0 || (waiting[1].revents & POLLIN) != 0) return;
      const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // The request's header, read up to its blank line (bounded, and for
      // five seconds at most).
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd readable[] = {{connection, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (::poll(readable, 2, 5000) <= 0 || (readable[1].revents & POLLIN) != 0) break;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // The answer is sent however the header read ended; MSG_NOSIGNAL keeps a closed peer from
      // raising SIGPIPE, and a failed send drops the rest.
      for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::shutdown(connection, SHUT_RDWR);
      ::close(connection);
    }
  }
};

RawAnswerServer::RawAnswerServer(std::string answer) : impl_(std::make_unique<Impl>()) {
  impl_->answer = std::move(answer);
  // The zeroed address leaves the port at 0, so the kernel picks a free loopback port, which
  // getsockname reads back.
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (impl_->listener < 0 || ::bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), size) != 0
      || ::listen(impl_->listener, 16) != 0 || ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0
      || ::pipe2(impl_->stopPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("raw answer server: cannot listen on 127.0.0.1");
  impl_->port = ntohs(address.sin_port);
  impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
}

// The byte on the stop pipe wakes the poll in serve so the join returns; the descriptors are
// closed only afterwards, as the thread still uses them.
RawAnswerServer::~RawAnswerServer() {
  (void)!::write(impl_->stopPipe[1], "x", 1);
  impl_->thread.join();
  ::close(impl_->listener);
  ::close(impl_->stopPipe[0]);
  ::close(impl_->stopPipe[1]);
}

std::string RawAnswerServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

}  // namespace platform
