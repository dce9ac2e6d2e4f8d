/*
 * Turns touches into strokes on one path in view-local coordinates and tells the delegate when
 * each stroke starts and finishes. The signing_ flag links began to moved and ended, and each
 * handler passes the touches on to View afterwards. stroke replays a list of points as that same
 * touch sequence.
 */
#include "platform/ui/SignatureView.h"

namespace platform {

SignatureView::SignatureView(Rect frame) : View(frame) { path_.setLineWidth(2); }

Point SignatureView::localPoint(const Touch& touch) const {
  // Touch locations are taken to be in the coordinates convert uses for a null view, so the view's
  // origin there is subtracted; stroke adds it back.
  const Point origin = convert(Point{0, 0}, nullptr);
  return {touch.location.x - origin.x, touch.location.y - origin.y};
}

void SignatureView::touchesBegan(const std::vector<Touch>& touches) {
  if (isUserInteractionEnabled() && !touches.empty()) {
    signing_ = true;
    path_.move(localPoint(touches.front()));
    setNeedsDisplay();
    if (const auto delegate = delegate_.lock()) delegate->signatureViewDidStartSigning(*this);
  }
  View::touchesBegan(touches);
}

void SignatureView::touchesMoved(const std::vector<Touch>& touches) {
  if (signing_ && isUserInteractionEnabled() && !touches.empty()) {
    path_.addLine(localPoint(touches.front()));
    setNeedsDisplay();
  }
  View::touchesMoved(touches);
}

void SignatureView::touchesEnded(const std::vector<Touch>& touches) {
  // The lift point is added whenever a stroke began, even if interaction was turned off since.
  if (signing_ && !touches.empty()) path_.addLine(localPoint(touches.front()));
  finishStroke();
  View::touchesEnded(touches);
}

void SignatureView::touchesCancelled(const std::vector<Touch>& touches) {
  // A cancel ends the stroke without adding a final point.
  finishStroke();
  View::touchesCancelled(touches);
}

void SignatureView::finishStroke() {
  if (!signing_) return;
  signing_ = false;
  setNeedsDisplay();
  if (const auto delegate = delegate_.lock()) delegate->signatureViewDidFinishSigning(*this);
}

void SignatureView::stroke(const std::vector<Point>& points) {
  if (points.empty()) return;
  const Point origin = convert(Point{0, 0}, nullptr);
  const auto touch = [&](Point p) { return std::vector<Touch>{Touch{{p.x + origin.x, p.y + origin.y}, this, 1}}; };
  touchesBegan(touch(points.front()));
  // With one or two points no move is sent; a single point becomes a move plus a line back to
  // itself.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) touchesMoved(touch(points[i]));
  touchesEnded(touch(points.back()));
}

}  // namespace platform
