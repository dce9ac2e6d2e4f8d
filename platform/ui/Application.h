#pragma once
// The running application as the views see it: the interface orientation
// and the "became active" notification.

#include <atomic>

namespace platform {

// Raw values as the platform numbers them.
enum class InterfaceOrientation { unknown = 0, portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };

class Application {
 public:
  static constexpr const char* didBecomeActiveNotification = "ApplicationDidBecomeActive";

  // Readable from any thread.
  static InterfaceOrientation statusBarOrientation();
  static void setStatusBarOrientation(InterfaceOrientation orientation);
  // Posts didBecomeActiveNotification on the default centre.
  static void becomeActive();
};

}  // namespace platform
