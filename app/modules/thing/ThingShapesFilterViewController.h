#pragma once
// The filter form of the thing-shape list: a name fragment and an
// external-id fragment, each owning the filters of its criterion. Built in
// code.

#include <memory>

#include "modules/common/FilterViewController.h"
#include "services/thing/ThingFilter.h"

namespace halvane {

class ThingShapesFilterViewController : public FilterViewController<plexa::ThingFilter> {
 public:
  using FilterViewController<plexa::ThingFilter>::FilterViewController;

  void viewDidLoad() override;
  std::string className() const override { return "ThingShapesFilterViewController"; }
};

}  // namespace halvane
