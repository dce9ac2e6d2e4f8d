#pragma once
// The scan-history page.

#include "platform/ui/ViewController.h"

namespace halvane {

class HistoryViewController : public platform::ViewController {};

}  // namespace halvane
