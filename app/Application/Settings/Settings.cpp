/*
 * Reads and writes the vibration preference in the standard user defaults, through one instance
 * that lives for the whole process.
 */
#include "Application/Settings/Settings.h"

#include "platform/foundation/UserDefaults.h"

namespace halvane {

Settings& Settings::shared() {
  static Settings settings;
  return settings;
}

// boolean gives an optional, so vibration stays on until it is stored as false.
bool Settings::vibration() const { return platform::UserDefaults::standard()->boolean(vibrationKey).value_or(true); }

void Settings::setVibration(bool vibration) {
  auto defaults = platform::UserDefaults::standard();
  defaults->setBool(vibrationKey, vibration);
  (void)defaults->synchronize();
}

}  // namespace halvane
