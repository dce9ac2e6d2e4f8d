#pragma once
// The cover view of the system: a transparent view hosting a web view that
// shows the cover container page. Each cover operation becomes one call of a
// script function of the page, evaluated on the main thread; messages the
// page posts back become calls of the interaction delegate.
//
// Calls made while the page is loading are held and evaluated, in order,
// once it has loaded. When there is no container page, or it fails to load,
// the view says so once in the system log and drops calls from then on.

#include "ombrix/CoverView.h"
#include "platform/web/WebView.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class CoverWebView : public platform::View,
                     public CoverView,
                     public platform::WebNavigationDelegate,
                     public platform::ScriptMessageHandler,
                     public platform::ScrollViewDelegate {
 public:
  // Create on the main thread; starts loading the container page.
  static std::shared_ptr<CoverWebView> create(platform::Rect frame);

  // The script run at the end of every page load: a viewport that neither
  // scales nor lets the user zoom.
  static const char* const viewportScript;

  const std::shared_ptr<platform::WebView>& webView() const { return webView_; }

  bool isReady() const override;
  std::weak_ptr<CoverViewStateDelegate> stateDelegate() const override;
  void setStateDelegate(std::weak_ptr<CoverViewStateDelegate> delegate) override;
  std::weak_ptr<CoverViewInteractionDelegate> interactionDelegate() const override;
  void setInteractionDelegate(std::weak_ptr<CoverViewInteractionDelegate> delegate) override;

  void set(platform::Rect defaultCoverGeometry) override;
  void set(const std::string& loader) override;
  void initCover(const CoverMode& mode, const std::string& forVxcode) override;
  void removeCover(const std::string& withVxcode) override;
  void set(const std::string& coverContent, const std::string& jsonOfDesign, const std::string& jsonOfBindings,
           const std::string& jsonOfSources, const std::string& forVxcode) override;
  void set(const CoverMode& cover, const std::string& forVxcode, std::int64_t transitionDuration) override;
  void hide(const std::string& coverForVxcode) override;
  void close(const std::string& coverForVxcode) override;
  void closeAll() override;

  void webView(platform::WebView& webView, const platform::Navigation& didFinish) override;
  void webView(platform::WebView& webView, const platform::Navigation& didFail, const std::string& error) override;
  void userContentController(platform::UserContentController& controller,
                             const platform::ScriptMessage& didReceive) override;
  void scrollViewWillBeginZooming(platform::ScrollView& scrollView) override;
  void layoutSubviews() override;

 protected:
  explicit CoverWebView(platform::Rect frame);
  // Builds the view and starts loading; `create` runs it once.
  template <class T>
  static std::shared_ptr<T> make(platform::Rect frame) {
    std::shared_ptr<T> view(new T(frame));
    view->setUp();
    return view;
  }
  virtual platform::WebViewConfiguration webViewConfiguration();
  virtual void setUp();
  // Where the container page is; none when it is missing.
  virtual std::optional<std::filesystem::path> loadContainer();

 private:
  enum class PageState { loading, ready, unavailable };

  void evaluate(std::string script);
  void postEvaluation(std::string script);
  // On the main thread, as the web view asks.
  void markReady();
  void markUnavailable(const std::string& why);

  std::shared_ptr<platform::WebView> webView_;
  std::weak_ptr<CoverViewStateDelegate> stateDelegate_;
  std::weak_ptr<CoverViewInteractionDelegate> interactionDelegate_;
  PageState pageState_ = PageState::loading;
  std::vector<std::string> held_;  // while loading
  mutable std::mutex mutex_;
};

}  // namespace ombrix
