#pragma once
// The device the interface runs on: a phone with a 375 x 812 point screen,
// light appearance, the newest system branch.

#include "platform/ui/Geometry.h"

#include <atomic>
#include <string>

namespace platform {

class Screen {
 public:
  static const Screen& main() {
    static const Screen screen;
    return screen;
  }
  Rect bounds() const { return Rect(0, 0, 375, 812); }
  double scale() const { return 3; }
};

enum class UserInterfaceIdiom { phone, pad };
enum class UserInterfaceStyle { light, dark };

class Device {
 public:
  static const Device& current() {
    static const Device device;
    return device;
  }
  // The phone unless a test picks the tablet.
  UserInterfaceIdiom userInterfaceIdiom() const { return idiom_.load(); }
  static void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { idiom_.store(idiom); }
  UserInterfaceStyle userInterfaceStyle() const { return UserInterfaceStyle::light; }
  std::string systemVersion() const { return "17.0"; }
  int systemMajorVersion() const { return 17; }
  // Posted on the default centre when the device turns.
  static constexpr const char* orientationDidChangeNotification = "DeviceOrientationDidChange";

 private:
  static inline std::atomic<UserInterfaceIdiom> idiom_{UserInterfaceIdiom::phone};
};

// The light system colours.
struct SystemColors {
  static Color background() { return {1, 1, 1, 1}; }
  static Color label() { return {0, 0, 0, 1}; }
  static Color secondaryLabel() { return {60.0 / 255, 60.0 / 255, 67.0 / 255, 0.6}; }
  static Color blue() { return {0, 122.0 / 255, 1, 1}; }
  static Color red() { return {1, 59.0 / 255, 48.0 / 255, 1}; }
  static Color gray() { return {142.0 / 255, 142.0 / 255, 147.0 / 255, 1}; }
  static Color systemGray5() { return {229.0 / 255, 229.0 / 255, 234.0 / 255, 1}; }
  static Color secondarySystemGroupedBackground() { return {1, 1, 1, 1}; }
  // Behind grouped tables and the list screens.
  static Color groupTableViewBackground() { return {239.0 / 255, 239.0 / 255, 244.0 / 255, 1}; }
  static Color tertiarySystemGroupedBackground() { return {242.0 / 255, 242.0 / 255, 247.0 / 255, 1}; }
};

}  // namespace platform
