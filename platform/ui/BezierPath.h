#pragma once
// A path: closed shapes, each clockwise, that shape layers fill; and open
// lines made of moves and lines, which stroke() draws into the current image
// context with round caps and joins.

#include "platform/ui/Geometry.h"

#include <vector>

namespace platform {

class BezierPath {
 public:
  enum class Kind { rect, oval, roundedRect };
  struct Shape {
    Kind kind;
    Rect rect;
    double cornerRadius = 0;
  };
  BezierPath() = default;
  static BezierPath rect(Rect rect) { return BezierPath().appending({Kind::rect, rect}); }
  static BezierPath oval(Rect inRect) { return BezierPath().appending({Kind::oval, inRect}); }
  static BezierPath roundedRect(Rect rect, double cornerRadius) { return BezierPath().appending({Kind::roundedRect, rect, cornerRadius}); }
  void append(const BezierPath& other) {
    shapes_.insert(shapes_.end(), other.shapes_.begin(), other.shapes_.end());
    lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
  }
  const std::vector<Shape>& shapes() const { return shapes_; }

  // move(to:): starts a new line at `to`.
  void move(Point to) { lines_.push_back({to}); }
  // addLine(to:): extends the last line to `to` (starts one when none).
  void addLine(Point to) {
    if (lines_.empty()) lines_.push_back({to});
    else lines_.back().push_back(to);
  }
  void removeAllPoints() {
    shapes_.clear();
    lines_.clear();
  }
  // The open lines, each a list of points from its move.
  const std::vector<std::vector<Point>>& lines() const { return lines_; }
  bool isEmpty() const { return shapes_.empty() && lines_.empty(); }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }

  // Draws the open lines into the current image context with its stroke
  // colour, round caps and joins; a line of one point draws a dot. Nothing
  // without a context.
  void stroke() const;

 private:
  BezierPath appending(Shape shape) {
    shapes_.push_back(shape);
    return *this;
  }
  std::vector<Shape> shapes_;
  std::vector<std::vector<Point>> lines_;
  double lineWidth_ = 1;
};

}  // namespace platform
