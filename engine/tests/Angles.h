#pragma once
// Angles in the tests: pi and one degree in radians.

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kDeg = std::numbers::pi / 180.0;
