#pragma once
// The customer's history page: for signed-in users only, under a fixed
// header picture; built by storyboard "Main" through the dependency
// container, which gives it the history service.

#include "Application/History/HistoryViewController.h"

namespace halvane {

class HVHistoryViewController : public HistoryViewController {
 public:
  HVHistoryViewController() = default;

  void viewWillAppear(bool animated) override;
  void refreshHeader() override;
  std::string className() const override { return "HVHistoryViewController"; }
};

}  // namespace halvane
