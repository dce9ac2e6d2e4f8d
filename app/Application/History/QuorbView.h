#pragma once
// A web view that shows a tag drawn as SVG text, on a clear background. The
// page is plain HTML: the web view runs no script of it.

#include "platform/web/WebView.h"

#include <optional>
#include <string>
#include <string_view>

namespace halvane {

// The SVG without its width and height attributes written with letters and
// digits in double quotes, so that it fills its page.
std::string cleanedSVG(std::string_view svg);
// The page that shows the cleaned SVG over the whole view.
std::string quorbPage(std::string_view svg);

class QuorbView : public platform::WebView {
 public:
  explicit QuorbView(platform::Rect frame = {}, platform::WebViewConfiguration configuration = {});

  // The SVG to show; set by whoever hosts the view.
  std::optional<std::string> stringSVG;

  // Each layout pass (re)loads the page while `stringSVG` is set.
  void layoutSubviews() override;
};

}  // namespace halvane
