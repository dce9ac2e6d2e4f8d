/*
 * Draws a text label as a rounded capsule with white text on a dim background, with the text inset
 * from the edges by the four insets.
 */
#include "ombrix/ToastLabel.h"

namespace ombrix {

void ToastLabel::draw(platform::Rect rect) {
  Label::draw(rect);
  setTextColor(platform::Color::white(1, 1));
  setTextAlignment(platform::TextAlignment::center);
  setBackgroundColor(platform::Color::white(0, 0.6));
  setFont(platform::Font::systemFont(12, platform::FontWeight::light));
}

void ToastLabel::drawText(platform::Rect rect) {
  Label::drawText(platform::Rect(rect.origin.x + leftInset, rect.origin.y + topInset, rect.width() - (leftInset + rightInset),
                                 rect.height() - (topInset + bottomInset)));
}

std::optional<platform::Size> ToastLabel::intrinsicContentSize() const {
  const platform::Size size = Label::intrinsicContentSize().value_or(platform::Size{});
  // A label with no intrinsic size counts as zero, so the result is the insets alone.
  return platform::Size{size.width + leftInset + rightInset, size.height + topInset + bottomInset};
}

platform::Size ToastLabel::sizeThatFits(platform::Size size) const {
  const platform::Size text = Label::sizeThatFits({size.width - (leftInset + rightInset), size.height});
  return {text.width + leftInset + rightInset, text.height + topInset + bottomInset};
}

void ToastLabel::layoutSubviews() {
  Label::layoutSubviews();
  layer().masksToBounds = true;
  // A radius of half the height rounds the short ends fully.
  layer().cornerRadius = frame().height() / 2;
}

}  // namespace ombrix
