#pragma once
// Pictures from addresses into image views, through one in-memory cache
// shared by every image view of the process.

#include <functional>
#include <optional>
#include <string>

#include "platform/media/Image.h"

namespace platform {
class ImageView;
}

namespace plexa {

struct UIImageView {
    // Shows the placeholder (none clears the picture), then the picture
    // cached under the address text, else the one downloaded from it once it
    // decodes (cached then). Only http and https addresses are fetched;
    // failures are silent and leave the placeholder. Main thread.
    // `finished`, when given, runs on the main queue once the load has ended.
    static void loadImage(platform::ImageView& imageView, const std::string& from,
                          const std::optional<platform::Image>& placeholder, std::function<void()> finished = {});
};

} // namespace plexa
