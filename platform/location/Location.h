#pragma once
// One position fix as the location hardware reports it.

#include <chrono>
#include <string>

namespace platform {

struct Coordinate {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees

  friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

struct Location {
  Coordinate coordinate;
  double altitude = 0;                 // metres
  double horizontalAccuracy = 0;       // metres; negative when the fix has no valid coordinate
  double verticalAccuracy = 0;         // metres; negative when the altitude is not valid
  std::chrono::system_clock::time_point timestamp;

  // For logs, for example "<+48.85661400,+2.35222190> +/- 65.00m (altitude +35.00m +/- 10.00m)".
  std::string description() const;

  friend bool operator==(const Location&, const Location&) = default;
};

}  // namespace platform
