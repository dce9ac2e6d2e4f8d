#pragma once
// The still-image scan screen, the initial screen of storyboard "Sniper".

#include <optional>

#include "platform/media/Image.h"
#include "platform/ui/ViewController.h"

namespace halvane {

class SniperViewController : public platform::ViewController {
 public:
  // The picture to scan.
  std::optional<platform::Image> image;
};

}  // namespace halvane
