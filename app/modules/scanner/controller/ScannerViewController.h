#pragma once
// The scanner screen, root of the navigation screen that storyboard "Scanner"
// starts with.

#include "platform/ui/ViewController.h"

namespace halvane {

class ScannerViewController : public platform::ViewController {};

}  // namespace halvane
