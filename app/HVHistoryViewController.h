#pragma once
// The customer's scan-history page.

#include <memory>

#include "Application/History/HistoryViewController.h"

namespace plexa {
class HistoryService;
}

namespace halvane {

class HVHistoryViewController : public HistoryViewController {
 public:
  std::shared_ptr<plexa::HistoryService> historyService;
};

}  // namespace halvane
