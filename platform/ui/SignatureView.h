#pragma once
// A view to sign in with a finger: each touch from down to up adds one
// stroke to a single path, and the delegate hears when a stroke starts and
// when it has finished. Touches go on along the responder chain afterwards,
// so the views around see them too. While user interaction is off, touches
// draw nothing and tell nobody.

#include "platform/ui/BezierPath.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform {

class SignatureView;

class SignatureViewDelegate {
 public:
  virtual ~SignatureViewDelegate() = default;
  virtual void signatureViewDidStartSigning(SignatureView& view) = 0;
  virtual void signatureViewDidFinishSigning(SignatureView& view) = 0;
};

class SignatureView : public View {
 public:
  explicit SignatureView(Rect frame = {});

  // Every stroke drawn so far.
  BezierPath& path() { return path_; }
  const BezierPath& path() const { return path_; }
  double strokeWidth() const { return path_.lineWidth(); }
  void setStrokeWidth(double width) { path_.setLineWidth(width); }
  Color strokeColor() const { return strokeColor_; }
  void setStrokeColor(Color color) { strokeColor_ = color; }
  std::weak_ptr<SignatureViewDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<SignatureViewDelegate> delegate) { delegate_ = std::move(delegate); }

  // Asks for the path to be drawn again; nothing to do, since nothing is drawn.
  void setNeedsDisplay() {}

  void touchesBegan(const std::vector<Touch>& touches) override;
  void touchesMoved(const std::vector<Touch>& touches) override;
  void touchesEnded(const std::vector<Touch>& touches) override;
  // Ends the stroke as a lift would.
  void touchesCancelled(const std::vector<Touch>& touches) override;

  // A finger drawing through `points` (the view's own coordinates): down
  // at the first, moving through the others, up at the last.
  void stroke(const std::vector<Point>& points);

 private:
  Point localPoint(const Touch& touch) const;
  void finishStroke();

  BezierPath path_;
  Color strokeColor_{0, 0, 0, 1};
  std::weak_ptr<SignatureViewDelegate> delegate_;
  bool signing_ = false;
};

}  // namespace platform
