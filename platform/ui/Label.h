#pragma once
// A view that shows a text. Text is measured by a simple rule, not by fonts:
// every character (code point) advances half the font size and a line is
// 1.2 font sizes high; sizes are rounded up to whole points. Lines break at
// newlines and, within a width, between characters.

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

#include <optional>
#include <string>

namespace platform {

enum class TextAlignment { natural, left, center, right };
enum class FontWeight { light, regular, medium, bold };

struct Font {
  double size = 17;
  FontWeight weight = FontWeight::regular;
  static Font systemFont(double size, FontWeight weight = FontWeight::regular) { return {size, weight}; }
  friend bool operator==(const Font&, const Font&) = default;
};

class Label : public View {
 public:
  explicit Label(Rect frame = {}) : View(frame) {}

  const std::string& text() const { return text_; }
  // Clears the attributed text.
  void setText(std::string text);
  // The text with its attributes, when one was set; setting one sets the
  // plain text to its string.
  const std::optional<AttributedString>& attributedText() const { return attributedText_; }
  void setAttributedText(AttributedString text) {
    setText(text.string);
    attributedText_ = std::move(text);
  }
  Color textColor() const { return textColor_; }
  void setTextColor(Color color) { textColor_ = color; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) { alignment_ = alignment; }
  Font font() const { return font_; }
  void setFont(Font font);
  // 0: as many lines as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);

  std::optional<Size> intrinsicContentSize() const override;
  Size sizeThatFits(Size size) const override;

  void draw(Rect rect) override;
  // Draws the text in `rect`; the model records the rectangle.
  virtual void drawText(Rect rect);
  // Where the text was last drawn.
  std::optional<Rect> lastTextRect() const { return lastTextRect_; }

 private:
  Size measure(std::optional<double> width) const;

  std::string text_;
  std::optional<AttributedString> attributedText_;
  Color textColor_{0, 0, 0, 1};
  TextAlignment alignment_ = TextAlignment::natural;
  Font font_;
  int numberOfLines_ = 1;
  std::optional<Rect> lastTextRect_;
};

}  // namespace platform
