/*
 * Wraps tag SVG text in a transparent HTML page that fills the view, and loads it on each layout
 * pass.
 */
#include "Application/History/QuorbView.h"

#include "platform/foundation/RegularExpression.h"

namespace halvane {

std::string cleanedSVG(std::string_view svg) {
  // Built once, and if the pattern fails the SVG is used unchanged. Only space-led attributes are
  // removed: ` width="120"` goes, but a value such as "12.5" stays.
  static const auto sizes = platform::RegularExpression::make(R"( (width|height)="[A-Za-z0-9]*")");
  if (!sizes) return std::string(svg);
  return sizes->stringByReplacingMatches(svg, "");
}

std::string quorbPage(std::string_view svg) {
  return "<html><body style=\"background-color: transparent;\">"
         "<div style=\"position: absolute; top: 0; left: 0; bottom: 0; right: 0;\"> " +
         cleanedSVG(svg) + "</div></body></html>";
}

QuorbView::QuorbView(platform::Rect frame, platform::WebViewConfiguration configuration)
    : platform::WebView(frame, std::move(configuration)) {}

void QuorbView::layoutSubviews() {
  if (!stringSVG) return;
  loadHTMLString(quorbPage(*stringSVG));
  setOpaque(false);
  setBackgroundColor(platform::Color::clear());
  scrollView()->setBounces(false);
}

}  // namespace halvane
