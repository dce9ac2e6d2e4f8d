#pragma once
// The profile screen.

#include "platform/ui/ViewController.h"

namespace halvane {

class ProfilViewController : public platform::ViewController {};

}  // namespace halvane
