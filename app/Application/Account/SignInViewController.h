#pragma once
// The sign-in screen.

#include "platform/ui/ViewController.h"

namespace halvane {

class SignInViewController : public platform::ViewController {};

}  // namespace halvane
