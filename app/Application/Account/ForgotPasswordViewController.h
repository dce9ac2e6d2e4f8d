#pragma once
// The forgotten-password screen.

#include "platform/ui/ViewController.h"

namespace halvane {

class ForgotPasswordViewController : public platform::ViewController {};

}  // namespace halvane
