#pragma once
// A loopback HTTP server for the queue's tests: answers every path with a
// scripted status, records what it receives, and counts how many requests it
// was serving at once.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dossel::test {

struct Received {
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> params;  // query and form fields
  std::map<std::string, std::string> headers;
  std::string body;
};

class LoopbackServer {
 public:
  // Listens on `port`, or on a free port when 0.
  explicit LoopbackServer(int port = 0) {
    server_.set_keep_alive_max_count(1);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { serve(request, response); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Delete(".*", handler);
    server_.Patch(".*", handler);
    server_.Options(".*", handler);
    if (port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else if (server_.bind_to_port("127.0.0.1", port)) {
      port_ = port;
    }
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stopping a server that has not started its loop yet would not stop it.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackServer() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(gateMutex_);
      gate_ = 0;
    }
    gateOpened_.notify_all();
    server_.stop();
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void answer(const std::string& path, int status, std::string body = {}) {
    std::lock_guard lock(mutex_);
    answers_[path] = {status, std::move(body)};
  }
  // Each answer waits this long first, so that concurrent sends overlap.
  void setLatency(std::chrono::milliseconds latency) { latency_ = latency; }
  // Answers nothing until `count` requests are being served at once, then
  // opens for good: sends that overlap are shown to, whatever the machine's
  // speed (sends one at a time are stuck until the server ends).
  void openOnceInFlight(int count) {
    std::lock_guard lock(gateMutex_);
    gate_ = count;
  }

  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return received_.size();
  }
  int maxInFlight() const { return maxInFlight_.load(); }

 private:
  void serve(const httplib::Request& request, httplib::Response& response) {
    const int now = ++inFlight_;
    int seen = maxInFlight_.load();
    while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
    }
    {
      std::unique_lock lock(gateMutex_);
      if (gate_ > 0 && now >= gate_) {
        gate_ = 0;
        gateOpened_.notify_all();
      }
      gateOpened_.wait(lock, [this] { return gate_ == 0; });
    }
    std::this_thread::sleep_for(latency_.load());
    std::pair<int, std::string> answer{200, ""};
    {
      std::lock_guard lock(mutex_);
      if (auto found = answers_.find(request.path); found != answers_.end()) answer = found->second;
      Received received{request.method, request.path, {}, {}, request.body};
      for (const auto& [name, value] : request.params) received.params.emplace(name, value);
      for (const auto& [name, value] : request.headers) received.headers[name] = value;
      received_.push_back(std::move(received));
    }
    --inFlight_;
    response.status = answer.first;
    response.set_content(answer.second, "application/json");
  }

  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> answers_;
  std::vector<Received> received_;
  std::atomic<std::chrono::milliseconds> latency_{std::chrono::milliseconds(0)};
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
  std::mutex gateMutex_;
  std::condition_variable gateOpened_;
  int gate_ = 0;
};

}  // namespace dossel::test
