/*
 * Keeps the button's corner radius, border width and border colour in its layer, and exposes them
 * by string name through setValue and value for scene builders.
 */
#include "modules/common/LargeButton.h"

namespace halvane {

void LargeButton::setCornerRadius(double radius) {
  layer().cornerRadius = radius;
  // A radius of 0 turns clipping off again.
  layer().masksToBounds = radius > 0;
}

bool LargeButton::setValue(std::string_view name, const std::any& value) {
  if (name == "cornerRadius" || name == "borderWidth") {
    const auto* number = std::any_cast<double>(&value);
    if (!number) return false;
    name == "cornerRadius" ? setCornerRadius(*number) : setBorderWidth(*number);
    return true;
  }
  if (name == "borderColor") {
    // An optional colour is tried first, then a plain colour; any other kind falls through to
    // false.
    if (const auto* color = std::any_cast<std::optional<platform::Color>>(&value)) {
      setBorderColor(*color);
      return true;
    }
    if (const auto* color = std::any_cast<platform::Color>(&value)) {
      setBorderColor(*color);
      return true;
    }
  }
  return false;
}

std::any LargeButton::value(std::string_view name) const {
  if (name == "cornerRadius") return cornerRadius();
  if (name == "borderWidth") return borderWidth();
  if (name == "borderColor") return borderColor();
  return {};
}

void LargeButton::draw(platform::Rect rect) {
  Button::draw(rect);
  // Clipping is forced on at every draw, whatever setCornerRadius chose.
  layer().masksToBounds = true;
}

}  // namespace halvane
