#include "modules/document/controller/DocumentViewController.h"

#include "platform/ui/Pickers.h"
#include "platform/web/WebView.h"

namespace halvane {

DocumentViewController::DocumentViewController()
    : webView(std::make_shared<platform::WebView>(platform::Rect{}, platform::WebViewConfiguration{})) {}

DocumentViewController::~DocumentViewController() = default;

}  // namespace halvane
