/*
 * Plain value types for layout and drawing: points, sizes, rectangles (an origin plus a size),
 * edge insets and RGBA colours. Each is compared member by member with defaulted equality, so two
 * values are equal only when every double matches exactly.
 */
#pragma once
// Points, sizes, rectangles and colours of the user-interface model.
// Coordinates are points, x to the right and y downwards.

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;

  Rect() = default;
  Rect(Point o, Size s) : origin(o), size(s) {}
  Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

  double width() const { return size.width; }
  double height() const { return size.height; }
  // The horizontal middle is the origin plus half the width: Rect(10, 0, 40, 20) gives 30.
  double midX() const { return origin.x + size.width / 2; }
  double midY() const { return origin.y + size.height / 2; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// Components from 0 to 1.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 0;

  // A grey with all three colour components at `level`; clear() is transparent black, with every
  // component 0.
  static Color white(double level, double alpha) { return {level, level, level, alpha}; }
  static Color clear() { return {}; }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace platform
