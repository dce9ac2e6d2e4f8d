#include "platform/ui/Control.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Journal.h"
#include "platform/ui/TextField.h"

#include <algorithm>

namespace platform {

void Control::addTarget(const void* target, std::string actionName, ControlEvent event, Action action) {
  auto same = [&](const Target& t) { return t.target == target && t.name == actionName && t.event == event; };
  if (auto found = std::ranges::find_if(targets_, same); found != targets_.end()) {
    found->action = std::move(action);
    return;
  }
  targets_.push_back({target, std::move(actionName), event, std::move(action)});
}

void Control::removeTarget(const void* target, const std::string& actionName, ControlEvent event) {
  std::erase_if(targets_, [&](const Target& t) { return t.target == target && t.name == actionName && t.event == event; });
}

void Control::sendActions(ControlEvent event) {
  // Copy: an action may change the registrations.
  const auto targets = targets_;
  for (const auto& t : targets)
    if (t.event == event && t.action) t.action(*this);
}

std::optional<Size> Button::intrinsicContentSize() const {
  Label measure;
  measure.setFont(font_);
  measure.setText(title_);
  Size size = measure.intrinsicContentSize().value_or(Size{});
  return Size{size.width + 16, std::max(size.height, 30.0)};
}

bool Button::tap() {
  if (!isEnabled() || !isUserInteractionEnabled() || !isVisibleInHierarchy()) return false;
  Journal::record("tap " + (title_.empty() ? accessibilityIdentifier() : title_));
  sendActions(ControlEvent::touchUpInside);
  return true;
}

void TextField::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  sendActions(ControlEvent::editingChanged);
}

void ImageView::setImage(std::optional<Image> image) {
  image_ = std::move(image);
  imageName_.clear();
  invalidateIntrinsicContentSize();
}

void ImageView::setImageNamed(std::string_view name) {
  std::optional<Image> image;
  if (auto path = Bundle::main()->pathForResource(name, "png", "images"))
    if (auto loaded = Image::load(*path)) image = std::move(*loaded);
  image_ = image ? std::move(image) : std::optional<Image>(Image());
  imageName_ = std::string(name);
  invalidateIntrinsicContentSize();
}

std::optional<Size> ImageView::intrinsicContentSize() const {
  if (!image_ || !image_->hasBitmap()) return std::nullopt;
  return image_->size();
}

}  // namespace platform
