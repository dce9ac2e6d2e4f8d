#pragma once
// The change-password screen.

#include "platform/ui/ViewController.h"

namespace halvane {

class ChangePasswordViewController : public platform::ViewController {};

}  // namespace halvane
