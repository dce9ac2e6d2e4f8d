#pragma once
// Pull to refresh: a control at the top of a table. A pull past it begins
// refreshing and sends the value-changed actions; the owner ends it.

#include "platform/ui/Control.h"

namespace platform {

class RefreshControl : public Control {
 public:
  RefreshControl() = default;

  bool isRefreshing() const { return refreshing_; }
  void beginRefreshing() { refreshing_ = true; }
  void endRefreshing() { refreshing_ = false; }
  // The user pulls the table down past the control: refreshing begins and
  // the value-changed actions run. Nothing while it already refreshes or
  // is disabled.
  bool pull() {
    if (refreshing_ || !isEnabled()) return false;
    refreshing_ = true;
    sendActions(ControlEvent::valueChanged);
    return true;
  }

 private:
  bool refreshing_ = false;
};

}  // namespace platform
