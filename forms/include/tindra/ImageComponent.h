#pragma once
// A read-only row showing a label and a picture fetched from a web address,
// and the loader every image view of the engine uses for it.

#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tindra/Cell.h"
#include "tindra/ComponentType.h"
#include "tindra/FormResources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tindra {

class ImageComponent : public XibComponentType<ImageComponent, BaseComponent> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "ImageCell";
  const std::optional<std::string>& url() const { return url_; }
  void setUrl(std::optional<std::string> url) { url_ = std::move(url); }

 private:
  std::optional<std::string> url_;
};

class ImageCell : public Cell<ImageComponent> {
 public:
  ImageCell();
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::ImageView>& componentImageView() const { return componentImageView_; }
  void setup() override;

 private:
  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::ImageView> componentImageView_ = std::make_shared<platform::ImageView>();
};

// Pictures larger than this are refused before they are decoded.
inline constexpr std::uint64_t kMaxLoadedImagePixels = 40'000'000;

// Main thread. Clears the view at once, then shows the picture at `urlString`
// (http or https only), from the shared cache keyed by the exact text when
// it is there. When the request gets no answer, the line "ERROR LOADING
// IMAGES FROM URL: " and the error are logged and the placeholder shown; an
// answer that is not a picture (whatever its status) shows nothing and is
// not cached. Only the last address asked of a view is shown in it.
// `finished`, when given, runs on the main queue once the load has ended.
void loadImage(platform::ImageView& imageView, const std::string& urlString, std::optional<platform::Image> placeholder = std::nullopt,
               std::function<void()> finished = {});

}  // namespace tindra
