/*
 * Reports network reachability from the interface list and tells listening monitors of changes.
 * Each Reachability owns at most one Listening record, and a single Watcher holds these records as
 * shared pointers. The Watcher's thread starts with the first listener. It wakes on routing-socket
 * messages or every five seconds, measures again, and posts each status change to each listener's
 * queue under the watcher's mutex. An override replaces the measurement for every monitor at once.
 */
#include "platform/net/Reachability.h"

#include <algorithm>
#include <array>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

struct Reachability::Listening {
  Listener listener;
  DispatchQueue queue;
  // Starts empty, so the first report always goes out; equal statuses after it are dropped.
  std::optional<ReachabilityStatus> lastReported;  // guarded by the watcher's mutex
};

namespace {

bool countsAsConnected(const ifaddrs& entry) {
  if (entry.ifa_addr == nullptr) return false;
  unsigned flags = entry.ifa_flags;
  // An interface must be both up and running, and loopback never counts.
  if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0) return false;
  if (entry.ifa_addr->sa_family == AF_INET) return true;
  if (entry.ifa_addr->sa_family == AF_INET6) {
    const auto* address = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr);
    // A link-local IPv6 address alone is not enough.
    return !IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr);
  }
  return false;
}

// Keeps the listening monitors and tells them about changes, from one thread
// that waits on the kernel's routing socket.
class Watcher {
 public:
  static Watcher& shared() {
    static auto* watcher = new Watcher;  // lives for the process, with its thread
    return *watcher;
  }

  ReachabilityStatus status() {
    std::lock_guard lock(mutex_);
    return statusLocked();
  }

  void add(const std::shared_ptr<Reachability::Listening>& listening) {
    std::lock_guard lock(mutex_);
    listenings_.push_back(listening);
    // The thread starts lazily on the first add and is never joined, because run never returns.
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    // Reporting at once under the lock means a new listener learns the status without waiting for
    // a change.
    reportLocked(*listening, statusLocked());
  }

  void remove(const std::shared_ptr<Reachability::Listening>& listening) {
    std::lock_guard lock(mutex_);
    // Reports already posted to the listener's queue are not withdrawn by this.
    std::erase(listenings_, listening);
  }

  void setOverride(std::optional<ReachabilityStatus> status) {
    std::lock_guard lock(mutex_);
    override_ = status;
    reportAllLocked();
  }

 private:
  ReachabilityStatus statusLocked() const { return override_ ? *override_ : Reachability::measuredStatus(); }

  void reportLocked(Reachability::Listening& listening, ReachabilityStatus status) {
    if (listening.lastReported == status) return;
    listening.lastReported = status;
    // The listener is copied into the task, so it stays valid if the Listening record is dropped
    // before the queue runs the task.
    listening.queue.async([listener = listening.listener, status] { listener(status); });
  }

  void reportAllLocked() {
    ReachabilityStatus status = statusLocked();
    for (const auto& listening : listenings_) reportLocked(*listening, status);
  }

  [[noreturn]] void run() {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd >= 0) {
      sockaddr_nl address{};
      address.nl_family = AF_NETLINK;
      address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
      if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
      }
    }
    std::array<char, 8192> buffer{};
    for (;;) {
      // Without a routing socket the interfaces are looked at every few seconds.
      pollfd entry{fd, POLLIN, 0};
      if (fd >= 0) {
        // The five-second poll timeout also rechecks the interfaces when no message arrives.
        if (::poll(&entry, 1, 5000) > 0) {
          // Messages are drained unread; they only signal a change, and measuredStatus reads the
          // interfaces afresh.
          while (::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT) > 0) {
          }
        }
      } else {
        std::this_thread::sleep_for(std::chrono::seconds(5));
      }
      std::lock_guard lock(mutex_);
      // Measuring and reporting under the lock keeps a periodic report and an override change from
      // interleaving.
      reportAllLocked();
    }
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<Reachability::Listening>> listenings_;
  std::optional<ReachabilityStatus> override_;
  std::thread thread_;
};

}  // namespace

std::string_view reachabilityStatusName(ReachabilityStatus status) {
  switch (status) {
    case ReachabilityStatus::unknown: return "unknown";
    case ReachabilityStatus::notReachable: return "notReachable";
    case ReachabilityStatus::reachableViaEthernetOrWiFi: return "reachableViaEthernetOrWiFi";
    case ReachabilityStatus::reachableViaCellular: return "reachableViaCellular";
  }
  // Reached only for a value outside the named enumerators.
  return "unknown";
}

ReachabilityStatus Reachability::measuredStatus() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return ReachabilityStatus::unknown;
  bool connected = false;
  // Stops at the first connected entry; cellular is never returned here.
  for (ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next) connected = countsAsConnected(*entry);
  ::freeifaddrs(list);
  return connected ? ReachabilityStatus::reachableViaEthernetOrWiFi : ReachabilityStatus::notReachable;
}

Reachability::Reachability(std::string host) : host_(std::move(host)) {}

// Without this, the watcher would keep the shared record alive and go on reporting to its
// listener.
Reachability::~Reachability() { stopListening(); }

ReachabilityStatus Reachability::status() const { return Watcher::shared().status(); }

bool Reachability::isReachable() const {
  ReachabilityStatus current = status();
  return current == ReachabilityStatus::reachableViaEthernetOrWiFi || current == ReachabilityStatus::reachableViaCellular;
}

void Reachability::startListening(Listener listener, DispatchQueue queue) {
  // Removing the earlier Listening first means the old listener gets no more reports.
  stopListening();
  listening_ = std::make_shared<Listening>(Listening{std::move(listener), std::move(queue), std::nullopt});
  Watcher::shared().add(listening_);
}

void Reachability::stopListening() {
  if (!listening_) return;
  Watcher::shared().remove(listening_);
  listening_.reset();
}

void Reachability::setOverride(std::optional<ReachabilityStatus> status) { Watcher::shared().setOverride(status); }

}  // namespace platform
