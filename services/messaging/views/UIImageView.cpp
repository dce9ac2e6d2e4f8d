#include "services/messaging/views/UIImageView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/RemoteImageLoader.h"

namespace plexa {

void UIImageView::loadImage(platform::ImageView& imageView, const std::string& from,
                            const std::optional<platform::Image>& placeholder, std::function<void()> finished)
{
    imageView.setImage(placeholder);
    // The shared loader keeps the process-wide cache and refuses addresses
    // that are not http or https. Any answer's bytes are decoded, whatever
    // its status: a page that is no picture fails to decode and is dropped.
    platform::RemoteImageOptions options;
    options.placeholder = placeholder;
    options.crossDissolve = false;
    options.checkStatus = false;
    options.quiet = true;
    platform::RemoteImageLoader::Completion completion;
    if (finished) completion = [finished = std::move(finished)](const std::expected<platform::Image, std::string>&) { finished(); };
    platform::RemoteImageLoader::shared().setImage(imageView, from, std::move(options), std::move(completion));
}

} // namespace plexa
