#pragma once
// Keeps the process's service request bounds as they are when it is made and
// puts them back when it ends, so that a test may set its own meanwhile.

#include "platform/net/ServiceRequestBounds.h"

namespace platform::test {

class ServiceRequestBoundsScope {
 public:
  ServiceRequestBoundsScope() = default;
  // Sets `bounds` until the scope ends.
  explicit ServiceRequestBoundsScope(const ServiceRequestBounds& bounds) { setServiceRequestBounds(bounds); }
  ~ServiceRequestBoundsScope() { setServiceRequestBounds(saved_); }
  ServiceRequestBoundsScope(const ServiceRequestBoundsScope&) = delete;
  ServiceRequestBoundsScope& operator=(const ServiceRequestBoundsScope&) = delete;

 private:
  ServiceRequestBounds saved_ = serviceRequestBounds();
};

}  // namespace platform::test
