/*
 * Tests the web page screen against a local test server. The constructor registers a
 * 50000-character page, a two-hop redirect chain ending there, and a redirect to a file address.
 * WatchedWebPage lets the base handle each navigation callback first, then notes whether the
 * progress bar is hidden. The tests run the main loop until a finish or fail event arrives and
 * compare the noted sequence. Addresses that are missing or not web addresses must never reach the
 * server, set the navigation delegate or start a load.
 */
#include "modules/common/WebViewViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/testing/TestServer.h"
#include "platform/ui/Controls.h"
#include "platform/testing/WaitBound.h"

namespace halvane {
namespace {

// The screen, noting whether the bar shows after each navigation event.
class WatchedWebPage final : public WebViewViewController {
 public:
  using WebViewViewController::webView;
  // The base handler runs first, so the noted bar state is the one it leaves.
  void didStartProvisionalNavigation(platform::WebView& webView, const platform::Navigation& navigation) override {
    WebViewViewController::didStartProvisionalNavigation(webView, navigation);
    events.emplace_back("start", progressView()->isHidden());
  }
  void didFailProvisionalNavigation(platform::WebView& webView, const platform::Navigation& navigation,
                                    const platform::URLError& error) override {
    WebViewViewController::didFailProvisionalNavigation(webView, navigation, error);
    events.emplace_back("fail", progressView()->isHidden());
  }
  void webView(platform::WebView& webView, const platform::Navigation& didFinish) override {
    WebViewViewController::webView(webView, didFinish);
    events.emplace_back("finish", progressView()->isHidden());
  }
  // A redirect fires another start, so only a finish or a fail ends the wait.
  bool ended() const { return !events.empty() && events.back().first != "start"; }
  // (event, bar hidden afterwards)
  std::vector<std::pair<std::string, bool>> events;
};

class WebPageScreen : public ::testing::Test {
 protected:
  WebPageScreen() {
    server.answer("/page", {200, {{"Content-Type", "text/html"}}, "<p>" + std::string(50000, 'x') + "</p>"});
    // /one redirects to /two, and /two to /page, making two redirects before the page.
    server.answer("/one", {302, {{"Location", "/two"}}, ""});
    server.answer("/two", {302, {{"Location", "/page"}}, ""});
    server.answer("/to-file", {302, {{"Location", "file:///page.html?youtube"}}, ""});
  }
  std::shared_ptr<WatchedWebPage> open(std::optional<std::string> url) {
    auto screen = std::make_shared<WatchedWebPage>();
    // The address is set before the screen is shown, so it is in place when the view loads.
    screen->setUrl(std::move(url));
    fixture.show(screen);
    return screen;
  }
  platform::test::ScreenFixture fixture;
  platform::TestServer server;
};

TEST_F(WebPageScreen, PageLoadsUnderTheBar) {
  auto screen = open(server.url("/page"));
  EXPECT_TRUE(screen->hasOpaqueNavigationBar());
  // The page sits under the bar and fills the view.
  const auto& subviews = screen->view()->subviews();
  ASSERT_EQ(subviews.size(), 2u);
  EXPECT_EQ(subviews[0], screen->webView());
  EXPECT_EQ(subviews[1], screen->progressView());
  EXPECT_FALSE(screen->webView()->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(screen->webView()->constraints().size(), 4u);
  EXPECT_TRUE(screen->isObservingProgress());

  // The ASSERT stops the test if the wait for a finish or fail gives up.
  ASSERT_TRUE(platform::test::runMainUntil([&] { return screen->ended(); }));
  EXPECT_EQ(screen->events, (std::vector<std::pair<std::string, bool>>{{"start", false}, {"finish", true}}));
  EXPECT_EQ(screen->progressView()->progress(), 1);
  // Only /page was requested.
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebPageScreen, BarAtEachRedirectAndAfterAFailure) {
  struct Case {
    std::string path;
    std::vector<std::pair<std::string, bool>> events;
  };
  // In the /one case, each of the two redirects fires a fresh start after the first, and only the
  // finish hides the bar. In both failure cases the bar stays shown and progress ends below 1.
  const std::vector<Case> cases{
      {"/one", {{"start", false}, {"start", false}, {"start", false}, {"finish", true}}},
      // A redirect to a document link is refused on the way; the bar stays.
      {"/to-file", {{"start", false}, {"start", false}, {"fail", false}}},
      // Nothing listens there.
      {"closed", {{"start", false}, {"fail", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // "closed" is a loopback address on port 1, not a path of the test server.
    auto screen = open(c.path == "closed" ? std::string("http://127.0.0.1:1/page") : server.url(c.path));
    ASSERT_TRUE(platform::test::runMainUntil([&] { return screen->ended(); }));
    EXPECT_EQ(screen->events, c.events);
    if (c.events.back().first == "fail") {
      EXPECT_LT(screen->progressView()->progress(), 1);
    }
  }
}

TEST_F(WebPageScreen, NoAddressOrOnlyWebAddressesLoad) {
  // None of these may load: no address, one with a space, and file, javascript and data addresses.
  for (std::optional<std::string> url : std::vector<std::optional<std::string>>{
           std::nullopt, "a b", "file:///page.html?youtube", "javascript:alert(1)", "data:text/html,<p>x</p>"}) {
    SCOPED_TRACE(url.value_or("(none)"));
    {
      auto screen = open(url);
      fixture.settle();
      EXPECT_FALSE(screen->isObservingProgress());
      EXPECT_TRUE(screen->webView()->navigationDelegate().expired());
      EXPECT_FALSE(screen->webView()->isLoading());
      EXPECT_FALSE(screen->webView()->pageText());
      EXPECT_TRUE(screen->events.empty());
      // Showing another screen lets this one be released when the block ends. The settle that
      // follows checks that no late callback reaches it.
      fixture.show(std::make_shared<platform::ViewController>());
    }
    fixture.settle();  // the screen went away quietly
  }
  // Across all five addresses, the server saw no request.
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace halvane
