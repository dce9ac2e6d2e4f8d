#pragma once
// Whether the network may be reachable, from the machine's network
// interfaces: reachable when an interface other than loopback is up and
// running with an address (IPv6 link-local addresses do not count).
//
// A monitor reports the current status when it starts listening and then
// each change, on the queue it was given (the main queue by default). Changes
// are noticed through the kernel's routing socket. Tests replace the measured
// status for every monitor with `setOverride`.

#include "platform/dispatch/DispatchQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class ReachabilityStatus {
  unknown,
  notReachable,
  reachableViaEthernetOrWiFi,
  reachableViaCellular,  // never measured on this platform
};

std::string_view reachabilityStatusName(ReachabilityStatus status);

class Reachability {
 public:
  using Listener = std::function<void(ReachabilityStatus)>;

  // A monitor for the given host. Status comes from the interfaces, not from
  // contacting the host.
  explicit Reachability(std::string host = {});
  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  const std::string& host() const { return host_; }
  ReachabilityStatus status() const;
  bool isReachable() const;

  // Replaces any earlier listener; reports the current status at once.
  void startListening(Listener listener, DispatchQueue queue = DispatchQueue::main());
  void stopListening();

  // The status every monitor reports instead of the measured one, until
  // cleared with nullopt; listening monitors report the change.
  static void setOverride(std::optional<ReachabilityStatus> status);
  // The status measured from the interfaces now.
  static ReachabilityStatus measuredStatus();

  struct Listening;

 private:
  std::string host_;
  std::shared_ptr<Listening> listening_;
};

}  // namespace platform
