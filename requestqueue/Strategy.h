#pragma once
// When a stored request is replayed; the integer is what the store keeps.

#include <cstdint>
#include <optional>

namespace dossel {

enum class Strategy : std::int16_t {
  manually = 0,             // only when the caller asks for every stored request
  onInternetAvailable = 1,  // when stored, and whenever the network may be reachable
};

inline std::optional<Strategy> strategy(std::int64_t rawValue) {
  if (rawValue == 0) return Strategy::manually;
  if (rawValue == 1) return Strategy::onInternetAvailable;
  return std::nullopt;
}

}  // namespace dossel
