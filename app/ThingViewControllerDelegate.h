#pragma once
// Told by the thing screen, the thing list and the thing-shape list that a
// thing changed or was paired: the sending screen, the thing, and whether
// the receiver should open the thing screen as well. Held weakly.

#include <memory>

namespace platform {
class ViewController;
}
namespace plexa {
class Thing;
}

namespace halvane {

class ThingViewControllerDelegate {
 public:
  virtual ~ThingViewControllerDelegate() = default;
  virtual void thingViewController(platform::ViewController& sender, std::shared_ptr<plexa::Thing> didUpdate,
                                   bool shouldOpen) = 0;
};

}  // namespace halvane
