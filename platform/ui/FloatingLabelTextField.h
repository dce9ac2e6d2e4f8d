#pragma once
// A text field whose title floats above the text once there is one, with a
// small icon drawn from an icon font before the text. The title shows while
// the field holds text or has focus; the placeholder shows while it is empty.

#include "platform/ui/Geometry.h"
#include "platform/ui/TextField.h"

#include <optional>
#include <string>

namespace platform {

class FloatingLabelTextField : public TextField {
 public:
  explicit FloatingLabelTextField(Rect frame = {}) : TextField(frame) {}

  // The floating title.
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  bool isTitleVisible() const { return !text().empty() || isEditing(); }

  // The icon: a glyph (UTF-8) of the named icon font at a size.
  const std::string& iconFontName() const { return iconFontName_; }
  double iconFontSize() const { return iconFontSize_; }
  void setIconFont(std::string name, double size) {
    iconFontName_ = std::move(name);
    iconFontSize_ = size;
  }
  const std::string& iconText() const { return iconText_; }
  void setIconText(std::string glyph) { iconText_ = std::move(glyph); }

  // None: the default label colour.
  std::optional<Color> textColor() const { return textColor_; }
  void setTextColor(std::optional<Color> color) { textColor_ = color; }

 private:
  std::string title_;
  std::string iconFontName_;
  double iconFontSize_ = 0;
  std::string iconText_;
  std::optional<Color> textColor_;
};

}  // namespace platform
