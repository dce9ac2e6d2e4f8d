#pragma once
// A button whose corner radius, border width and border colour live in its
// layer; scene builders set them by name.

#include "platform/ui/Control.h"

#include <any>
#include <optional>
#include <string_view>

namespace halvane {

class LargeButton : public platform::Button {
 public:
  using Button::Button;

  double cornerRadius() const { return layer().cornerRadius; }
  // Clips to the bounds exactly when the radius is positive.
  void setCornerRadius(double radius);
  double borderWidth() const { return layer().borderWidth; }
  void setBorderWidth(double width) { layer().borderWidth = width; }
  std::optional<platform::Color> borderColor() const { return layer().borderColor; }
  void setBorderColor(std::optional<platform::Color> color) { layer().borderColor = color; }

  // By name: "cornerRadius" and "borderWidth" take a double, "borderColor"
  // an optional colour (or a colour). False for another name or kind.
  bool setValue(std::string_view name, const std::any& value);
  // An empty value for another name.
  std::any value(std::string_view name) const;

  void draw(platform::Rect rect) override;
};

}  // namespace halvane
