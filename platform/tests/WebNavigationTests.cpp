// Web view loads over loopback HTTP: pages, redirect chains hop by hop,
// error pages, refused connections, refused schemes, and the progress.

#include "TestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/testing/ServiceRequestBoundsScope.h"
#include "platform/testing/WaitBound.h"
#include "platform/testing/TestServer.h"
#include "platform/ui/Pickers.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform {
namespace {

// Records each delegate callback as a string, so a whole load can be compared with one expected
// list. The first webView overload logs a finish with the view's URL at that moment, and the
// second logs a failure.
struct NavigationLog final : WebNavigationDelegate {
  std::vector<std::string> events;
  void webView(WebView& view, const Navigation&) override { events.push_back("finish " + view.urlText()); }
  void webView(WebView&, const Navigation&, const std::string&) override { events.push_back("fail"); }
  void didStartProvisionalNavigation(WebView&, const Navigation&) override { events.push_back("start"); }
  void didFailProvisionalNavigation(WebView&, const Navigation&, const URLError& error) override {
    events.push_back("fail-provisional " + std::to_string(error.rawCode()));
  }
  // A load has ended once the last event is anything but a start, whether a finish or either kind
  // of failure. Each redirect hop adds another start.
  bool ended() const { return !events.empty() && !events.back().starts_with("start"); }
};

class WebNavigation : public ::testing::Test {
 protected:
  // Sets up a chain of redirects: /one goes to the relative /two, which goes to the absolute URL
  // of /page. Two other redirects point at non-HTTP schemes.
  WebNavigation() {
    server.answer("/page", {200, {{"Content-Type", "text/html"}}, "<p>" + std::string(100000, 'x') + "</p>"});
    server.answer("/one", {302, {{"Location", "/two"}}, ""});
    server.answer("/two", {301, {{"Location", server.url("/page")}}, ""});
    server.answer("/missing", {404, {}, "<p>gone</p>"});
    server.answer("/to-file", {302, {{"Location", "file:///etc/passwd"}}, ""});
    server.answer("/to-script", {302, {{"Location", "javascript:alert(1)"}}, ""});
    web->setNavigationDelegate(log);
    web->addProgressObserver([this](double p) { progress.push_back(p); });
  }
  // The run loop gets the request's own timeout plus kStuckBound, so a load that fails by timing
  // out still ends before the wait gives up.
  void loadAndWait(const std::string& url, std::chrono::seconds timeout = test::kStuckBound) {
    web->load(URLRequest(url, timeout));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return log->ended(); }, timeout + test::kStuckBound));
  }
  test::TempHome home;
  TestServer server;
  std::shared_ptr<WebView> web = std::make_shared<WebView>(Rect(0, 0, 320, 480), WebViewConfiguration{});
  std::shared_ptr<NavigationLog> log = std::make_shared<NavigationLog>();
  std::vector<double> progress;
};

TEST_F(WebNavigation, LoadsAndFailsAsAPageWould) {
  struct Case {
    std::string path;
    std::vector<std::string> events;
    std::size_t requests;  // reaching the server
    // Inflating the long page takes a few seconds on a busy machine: its
    // load may take longer than the others before it fails.
    std::chrono::seconds timeout = std::chrono::seconds(5);
    // How long a page may take in all, however steadily it comes.
    std::chrono::milliseconds deadline = kDefaultRequestDeadline;
  };
  // A small answer that inflates past the longest page a web view holds.
  server.answer("/huge", {200, {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}},
                          gzipped("<p>", kMaxDocumentFileBytes + 1)});
  // A page that comes a byte every 50 ms, each well within the idle
  // time-out (of a type the server does not compress, which would gather it).
  server.answer("/trickle", {200, {{"Content-Type", "application/octet-stream"}}, "<p>" + std::string(1000, 'x') + "</p>",
                             std::chrono::milliseconds(0), std::chrono::milliseconds(50)});
  // Declared before the loop, so it outlives every case's setServiceRequestBounds call.
  const test::ServiceRequestBoundsScope restore;
  const std::string page = server.url("/page");
  // requests counts only hits on the server. The redirect chain makes three (/one, /two, /page),
  // while a redirect to another scheme starts a second navigation yet makes no second request.
  const std::vector<Case> cases{
      {"/page", {"start", "finish " + page}, 1},
      {"/one", {"start", "start", "start", "finish " + page}, 3},
      {"/missing", {"start", "finish " + server.url("/missing")}, 1},
      {"/to-file", {"start", "start", "fail-provisional -1002"}, 1},
      {"/to-script", {"start", "start", "fail-provisional -1002"}, 1},
      {"/huge", {"start", "fail-provisional -1103"}, 1, std::chrono::seconds(120)},
      {"/trickle", {"start", "fail-provisional -1001"}, 1, test::kStuckBound, std::chrono::milliseconds(500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    setServiceRequestBounds({.deadline = c.deadline});
    // The log and progress are cleared each pass, so each case is checked only against its own
    // events.
    log->events.clear();
    progress.clear();
    const std::size_t before = server.requestCount();
    loadAndWait(server.url(c.path), c.timeout);
    EXPECT_EQ(log->events, c.events);
    EXPECT_EQ(server.requestCount() - before, c.requests);
    ASSERT_FALSE(progress.empty());
    // Progress always starts at 0.1 and never falls. It reaches 1 only when the load finishes, so
    // failed cases skip that last check.
    EXPECT_EQ(progress.front(), 0.1);
    EXPECT_TRUE(std::ranges::is_sorted(progress)) << "progress never goes back";
    if (c.events.back().starts_with("finish")) {
      EXPECT_EQ(progress.back(), 1);
    }
    EXPECT_FALSE(web->isLoading());
  }
  // The cases after /missing all fail provisionally, so the status and text of the last finished
  // page are still those of /missing.
  EXPECT_EQ(web->lastStatusCode(), 404) << "the last finished page";
  EXPECT_EQ(web->pageText(), "<p>gone</p>");
}

TEST_F(WebNavigation, RefusedConnectionsAndSchemesFailProvisionally) {
  int closedPort = 0;
  {
    TestServer gone;
    // The server is destroyed at the end of this block, leaving a port that was just in use and
    // now has no listener.
    closedPort = gone.port();
  }
  struct Case {
    std::string url;
    std::string event;
  };
  std::ofstream(home.path() / "local.html") << "<p>local</p>";
  // Three cases share one failure code: a script URL, an FTP URL, and the redirects above. A file
  // URL outside the temporary home fails with a different code, while one inside it loads.
  const std::vector<Case> cases{
      {"http://127.0.0.1:" + std::to_string(closedPort) + "/", "fail-provisional -1004"},
      {"javascript:alert(document.cookie)", "fail-provisional -1002"},
      {"ftp://127.0.0.1/file", "fail-provisional -1002"},
      {"file:///etc/passwd", "fail-provisional -1100"},
      {"file://" + (home.path() / "local.html").string(), "finish file://" + (home.path() / "local.html").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    log->events.clear();
    loadAndWait(c.url);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", c.event}));
  }
  // The page text comes from the last case, the local file that finished loading.
  EXPECT_EQ(web->pageText(), "<p>local</p>");
}

}  // namespace
}  // namespace platform
