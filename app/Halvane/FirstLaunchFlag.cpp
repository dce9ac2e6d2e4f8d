/*
 * Keeps a one-time marker per suffix in the standard user defaults.
 */
#include "Halvane/FirstLaunchFlag.h"

#include "platform/foundation/UserDefaults.h"

namespace halvane {

bool firstLaunchFlag(const std::string& suffix) {
  auto defaults = platform::UserDefaults::standard();
  const std::string key = "hasBeenLaunchedBeforeFlag" + suffix;
  // A missing key reads as false, so the first call passes.
  if (defaults->boolean(key).value_or(false)) return false;
  defaults->setBool(key, true);
  (void)defaults->synchronize();
  return true;
}

}  // namespace halvane
