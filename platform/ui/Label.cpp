/*
 * Implements Label's text measuring and its drawing hooks. Each setter that can change the
 * measured size invalidates the intrinsic content size so that layout measures again.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx).
std::size_t codePoints(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

void Label::setText(std::string text) {
  text_ = std::move(text);
  attributedText_.reset();
  invalidateIntrinsicContentSize();
}

void Label::setFont(Font font) {
  if (font == font_) return;
  font_ = font;
  invalidateIntrinsicContentSize();
}

void Label::setNumberOfLines(int lines) {
  // Negative counts become 0, meaning unlimited.
  numberOfLines_ = std::max(lines, 0);
  invalidateIntrinsicContentSize();
}

Size Label::measure(std::optional<double> width) const {
  if (text_.empty()) return {0, 0};
  const double advance = font_.size / 2;
  const double lineHeight = font_.size * 1.2;
  std::size_t perLine = 0;
  // Characters per line at this width, at least 1; no width means no wrapping.
  if (width && advance > 0) perLine = std::max<std::size_t>(1, static_cast<std::size_t>(*width / advance));
  std::size_t lines = 0, longest = 0;
  std::string_view rest = text_;
  while (true) {
    const auto end = rest.find('\n');
    const std::size_t length = codePoints(rest.substr(0, end));
    // Font 17 gives an advance of 8.5 and a line of 20.4, so 11 characters fit within 100 points.
    // A 25-character line then wraps to 3 lines and measures ceil(11 × 8.5) = 94 by ceil(3 × 20.4)
    // = 62. A single-line label does not wrap.
    const std::size_t wrapped = perLine && numberOfLines_ != 1 ? std::max<std::size_t>(1, (length + perLine - 1) / perLine) : 1;
    lines += wrapped;
    longest = std::max(longest, perLine ? std::min(length, perLine) : length);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (numberOfLines_ > 0) lines = std::min<std::size_t>(lines, static_cast<std::size_t>(numberOfLines_));
  return {std::ceil(static_cast<double>(longest) * advance), std::ceil(static_cast<double>(lines) * lineHeight)};
}

std::optional<Size> Label::intrinsicContentSize() const { return measure(std::nullopt); }

Size Label::sizeThatFits(Size size) const { return measure(size.width); }

void Label::draw(Rect rect) { drawText(rect); }

void Label::drawText(Rect rect) { lastTextRect_ = rect; }

}  // namespace platform
