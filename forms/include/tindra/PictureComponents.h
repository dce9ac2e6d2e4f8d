#pragma once
// Picture fields: ImagePickerComponent holds at most one picture,
// MultipleImagePickerComponent a list with an optional upper limit. Both
// keep pictures exactly as the image picker returns them, and offer the
// picker's sources in the order of `sources`.

#include "platform/media/Image.h"
#include "platform/ui/Pickers.h"
#include "tindra/ComponentType.h"
#include "tindra/Editable.h"
#include "tindra/FormResources.h"

#include <cstdint>
#include <vector>

namespace tindra {

using ImageSources = std::vector<platform::ImagePickerControllerSourceType>;

class ImagePickerComponent : public XibComponentType<ImagePickerComponent, BaseEditable<platform::Image>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "ImagePickerCell";
  const ImageSources& sources() const { return sources_; }
  void setSources(ImageSources sources) { sources_ = std::move(sources); }

 private:
  ImageSources sources_{platform::ImagePickerControllerSourceType::photoLibrary};
};

class MultipleImagePickerComponent
    : public XibComponentType<MultipleImagePickerComponent, BaseEditable<std::vector<platform::Image>>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "MultipleImagePickerCell";
  const ImageSources& sources() const { return sources_; }
  void setSources(ImageSources sources) { sources_ = std::move(sources); }
  // The largest number of pictures; 0 means no limit, a negative value
  // allows none to be added.
  std::int64_t maxImages() const { return maxImages_; }
  void setMaxImages(std::int64_t maxImages) { maxImages_ = maxImages; }

 private:
  ImageSources sources_{platform::ImagePickerControllerSourceType::photoLibrary};
  std::int64_t maxImages_ = 0;
};

}  // namespace tindra
