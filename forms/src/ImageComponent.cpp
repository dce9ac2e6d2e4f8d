/*
 * Image cell that shows a label and, when the component has a URL, a remote picture loaded through
 * the platform's shared image loader.
 */
#include "tindra/ImageComponent.h"

#include "platform/foundation/SystemLog.h"
#include "platform/ui/RemoteImageLoader.h"
#include "platform/ui/TableView.h"

#include <expected>
#include <string>
#include <utility>

namespace tindra {

ImageCell::ImageCell() {
  addSubview(label_);
  addSubview(componentImageView_);
}

void ImageCell::setup() {
  const auto shown = component();
  if (!shown) return logMissingComponent("ImageCell", "setup");
  setSelectionStyle(platform::TableViewCellSelectionStyle::none);
  label_->setText(shown->label());
  if (shown->url()) loadImage(*componentImageView_, *shown->url());
}

void loadImage(platform::ImageView& imageView, const std::string& urlString, std::optional<platform::Image> placeholder,
               std::function<void()> finished) {
  // The view is cleared first, so a reused view does not show its previous picture while the new
  // one loads.
  imageView.setImage(std::nullopt);
  platform::RemoteImageOptions options;
  options.crossDissolve = false;
  options.checkStatus = false;
  options.quiet = true;
  // Pictures are capped at kMaxLoadedImagePixels. Transport errors are logged and show the
  // placeholder, or no picture when no placeholder is given.
  options.maximumPixels = kMaxLoadedImagePixels;
  options.onTransportError = [placeholder = std::move(placeholder)](const std::string& error, platform::View* waitingView) {
    platform::SystemLog::error("ERROR LOADING IMAGES FROM URL: " + error);
    if (auto* view = dynamic_cast<platform::ImageView*>(waitingView)) view->setImage(placeholder);
  };
  platform::RemoteImageLoader::Completion completion;
  // The finished callback runs whether the load succeeds or fails, and only when one is given.
  if (finished) completion = [finished = std::move(finished)](const std::expected<platform::Image, std::string>&) { finished(); };
  platform::RemoteImageLoader::shared().setImage(imageView, urlString, std::move(options), std::move(completion));
}

}  // namespace tindra
