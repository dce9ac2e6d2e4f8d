/*
 * Implements target-action dispatch, per-state button looks, button taps and image loading for
 * image views. A control keeps its registrations in order and sendActions calls those for one
 * event; Button::tap is the user's path into it. Button keeps its normal title, colour and image
 * in plain fields and also in per-state maps, and state() picks the entry the current getters
 * read.
 */
#include "platform/ui/Control.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Journal.h"

#include <algorithm>

namespace platform {

void Control::addTarget(const void* target, std::string actionName, ControlEvent event, Action action) {
  // A registration is keyed by target, name and event; the same key again swaps only the action
  // and keeps its place.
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
  // Actions run in registration order; ones added during this send wait for the next, and removed
  // ones still run this time.
  for (const auto& t : targets)
    if (t.event == event && t.action) t.action(*this);
}

void Button::setTitle(std::string title, ControlState forState) {
  // The normal title also serves the plain getter, the fallback for other states and the size
  // measure.
  if (forState == ControlState::normal) title_ = title;
  titles_[forState] = std::move(title);
  invalidateIntrinsicContentSize();
}

std::string Button::title(ControlState forState) const {
  auto found = titles_.find(forState);
  return found != titles_.end() ? found->second : title_;
}

void Button::setTitleColor(std::optional<Color> color, ControlState forState) {
  if (forState == ControlState::normal) titleColor_ = color;
  // No colour removes the state's entry, so that state falls back to the normal colour (for
  // normal, to none).
  if (color) titleColors_[forState] = *color;
  else titleColors_.erase(forState);
}

std::optional<Color> Button::titleColor(ControlState forState) const {
  auto found = titleColors_.find(forState);
  return found != titleColors_.end() ? std::optional<Color>(found->second) : titleColor_;
}

void Button::setImage(std::string imageName, ControlState forState) {
  if (forState == ControlState::normal) imageName_ = imageName;
  images_[forState] = std::move(imageName);
}

std::string Button::imageName(ControlState forState) const {
  auto found = images_.find(forState);
  return found != images_.end() ? found->second : imageName_;
}

ControlState Button::state() const {
  if (!isEnabled()) return ControlState::disabled;
  if (isSelected()) return ControlState::selected;
  if (isHighlighted()) return ControlState::highlighted;
  return ControlState::normal;
}

std::optional<Size> Button::intrinsicContentSize() const {
  Label measure;
  measure.setFont(font_);
  measure.setText(title_);
  Size size = measure.intrinsicContentSize().value_or(Size{});
  // Only the normal title is measured; e.g. a 40×18 title gives 56×30.
  return Size{size.width + 16, std::max(size.height, 30.0)};
}

bool Button::tap() {
  if (!isEnabled() || !isUserInteractionEnabled() || !isVisibleInHierarchy()) return false;
  // The journal names the button by accessibility identifier when it has no title.
  Journal::record("tap " + (title_.empty() ? accessibilityIdentifier() : title_));
  sendActions(ControlEvent::touchUpInside);
  return true;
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
  // A missing or unreadable resource still leaves an empty Image and keeps the name; that image
  // gives no intrinsic size.
  image_ = image ? std::move(image) : std::optional<Image>(Image());
  imageName_ = std::string(name);
  invalidateIntrinsicContentSize();
}

std::optional<Size> ImageView::intrinsicContentSize() const {
  if (!image_ || !image_->hasBitmap()) return std::nullopt;
  return image_->size();
}

}  // namespace platform
