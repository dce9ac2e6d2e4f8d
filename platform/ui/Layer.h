#pragma once
// A view's layer: corner, border and shadow, the animations added to it by
// key, and sublayers (shape layers). Nothing is drawn; an added animation
// is kept under its key and written to the animation journal.

#include "platform/ui/BezierPath.h"
#include "platform/ui/Geometry.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class ShapeLayer;

using LayerValue = std::variant<std::monostate, double, Color, Point, Size, Rect>;

enum class MediaTimingFunction { default_, linear, easeIn, easeOut, easeInEaseOut };

// An animation of one key path of a layer from one value to another.
struct BasicAnimation {
  std::string keyPath;
  LayerValue fromValue;
  LayerValue toValue;
  double duration = 0.25;
  MediaTimingFunction timingFunction = MediaTimingFunction::default_;
  bool autoreverses = false;
  float repeatCount = 0;
  bool isRemovedOnCompletion = true;
};

struct Layer {
  double cornerRadius = 0;
  bool masksToBounds = false;
  double borderWidth = 0;
  std::optional<Color> borderColor;
  std::optional<Color> shadowColor;
  double shadowOpacity = 0;
  Size shadowOffset{0, -3};
  double shadowRadius = 3;
  std::vector<std::shared_ptr<ShapeLayer>> sublayers;

  // Replaces any animation under the same key.
  void add(BasicAnimation animation, const std::string& forKey);
  const BasicAnimation* animation(const std::string& forKey) const;
  std::vector<std::string> animationKeys() const;
  void removeAnimation(const std::string& forKey) { animations_.erase(forKey); }
  void removeAllAnimations() { animations_.clear(); }
  void addSublayer(std::shared_ptr<ShapeLayer> layer) { sublayers.push_back(std::move(layer)); }

 private:
  std::map<std::string, BasicAnimation> animations_;
};

enum class FillRule { nonZero, evenOdd };

class ShapeLayer {
 public:
  const BezierPath& path() const { return path_; }
  void setPath(BezierPath path) { path_ = std::move(path); }
  FillRule fillRule() const { return fillRule_; }
  void setFillRule(FillRule rule) { fillRule_ = rule; }
  std::optional<Color> fillColor() const { return fillColor_; }
  void setFillColor(std::optional<Color> color) { fillColor_ = color; }
  std::optional<Color> strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<Color> color) { strokeColor_ = color; }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double width) { lineWidth_ = width; }
  Layer& layer() { return layer_; }

  // Whether the filled path covers the point: inside an odd number of its
  // shapes under the even-odd rule, inside any under the non-zero rule
  // (every shape winds the same way).
  bool contains(Point point) const;

 private:
  BezierPath path_;
  FillRule fillRule_ = FillRule::nonZero;
  std::optional<Color> fillColor_{Color{0, 0, 0, 1}};
  std::optional<Color> strokeColor_;
  double lineWidth_ = 1;
  Layer layer_;
};

}  // namespace platform
