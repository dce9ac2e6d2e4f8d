// The web view stand-in (loads, recorded scripts, page messages, scroll
// view) and the recorded system sounds.

#include "TestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/Pickers.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace platform {
namespace {

// Each delegate callback appends one line to events, so a test can compare the whole order of
// calls with a single vector. The three-argument webView overload is the failure callback; its
// error text is ignored.
struct WebRecorder final : WebNavigationDelegate, ScriptMessageHandler, ScrollViewDelegate {
  void webView(WebView&, const Navigation& n) override { events.push_back("finish " + std::to_string(n.id)); }
  void webView(WebView&, const Navigation& n, const std::string&) override {
    events.push_back("fail " + std::to_string(n.id));
  }
  void userContentController(UserContentController&, const ScriptMessage& m) override {
    events.push_back(m.name + " " + m.body.dump());
  }
  void scrollViewWillBeginZooming(ScrollView& s) override {
    events.push_back("zoom");
    // Turning the pinch recognizer off from inside the will-begin callback is what makes the next
    // pinch() return false in the scroll test.
    if (refuseZoom) s.pinchGestureRecognizer().setEnabled(false);
  }
  bool refuseZoom = false;
  std::vector<std::string> events;
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(home.path() / "page.html") << "<p>page</p>";
    std::filesystem::create_directories(home.path() / "inner");
    // The delegate is set before any load, so the first callback of every case reaches the
    // recorder.
    webView->setNavigationDelegate(recorder);
  }
  test::TempHome home;
  std::shared_ptr<WebRecorder> recorder = std::make_shared<WebRecorder>();
  std::shared_ptr<WebView> webView = std::make_shared<WebView>(Rect{0, 0, 320, 480}, WebViewConfiguration{});
};

TEST_F(WebViewTest, ReportsEachLoadOnTheMainQueue) {
  const auto page = home.path() / "page.html";
  // finishes says whether the load of file, with access granted to the access path, ends in a
  // finish or a failure. The "inner/../page.html" row fails because the path names a file outside
  // inner once ".." is taken into account.
  struct Case {
    std::filesystem::path file, access;
    bool finishes;
  } cases[] = {
      {page, page, true},
      {page, home.path(), true},
      {page, home.path() / "inner", false},         // outside the granted folder
      {home.path() / "inner/../page.html", home.path() / "inner", false},
      {home.path() / "missing.html", home.path(), false},
      {home.path() / "inner", home.path(), false},  // not a file
      {home.path() / "large.html", home.path(), false},  // longer than a document may be
  };
  // resize_file pads the file with zero bytes up to one byte past kMaxDocumentFileBytes, the
  // smallest size that is refused.
  std::ofstream(home.path() / "large.html") << "<p>large</p>";
  std::filesystem::resize_file(home.path() / "large.html", kMaxDocumentFileBytes + 1);
  for (const auto& c : cases) {
    recorder->events.clear();
    auto navigation = webView->loadFileURL(c.file, c.access);
    // Nothing is reported while loadFileURL runs. The single finish or fail arrives only when the
    // main run loop runs, and isLoading stays true until then.
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_TRUE(webView->isLoading());
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(recorder->events,
              std::vector<std::string>{(c.finishes ? "finish " : "fail ") + std::to_string(navigation.id)})
        << c.file << " in " << c.access;
  }
  // The last case failed, yet the text of the page that loaded earlier is still shown, and
  // progress still reads 1.
  EXPECT_EQ(webView->pageText(), "<p>page</p>");
  EXPECT_EQ(webView->estimatedProgress(), 1);

  // A page given as text also takes effect only after the main run loop runs.
  webView->loadHTMLString("<i>text</i>");
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(webView->pageText(), "<i>text</i>");
}

// A page shown for hours is given a script for each frame: the web view
// keeps the most recent ones, in order, and counts them all.
TEST_F(WebViewTest, KeepsTheMostRecentScripts) {
  // With three times the limit plus 7, the kept list has been trimmed several times and the total
  // is not a multiple of the limit. The count still covers every script.
  const std::size_t given = 3 * WebView::kMaxKeptScripts + 7;
  for (std::size_t n = 0; n < given; ++n) webView->evaluateJavaScript("f(" + std::to_string(n) + ");");
  const auto& kept = webView->evaluatedScripts();
  EXPECT_EQ(webView->evaluatedScriptCount(), given);
  ASSERT_FALSE(kept.empty());
  EXPECT_LE(kept.size(), WebView::kMaxKeptScripts);
  // Trimming may drop several old scripts at once, so any size from half the limit up to the limit
  // is accepted.
  EXPECT_GE(kept.size(), WebView::kMaxKeptScripts / 2);
  for (std::size_t i = 0; i < kept.size(); ++i)
    ASSERT_EQ(kept[i], "f(" + std::to_string(given - kept.size() + i) + ");") << i;
}

TEST_F(WebViewTest, RecordsScriptsAndDeliversPageMessagesByName) {
  webView->evaluateJavaScript("a();");
  webView->evaluateJavaScript("b();");
  EXPECT_EQ(webView->evaluatedScripts(), (std::vector<std::string>{"a();", "b();"}));

  auto& content = *webView->configuration().userContentController;
  content.add(recorder, "one");
  content.add(recorder, "two");
  // postMessage returns true only when a live handler is registered under that name. The body
  // reaches the handler as JSON, and "three" has no handler.
  EXPECT_TRUE(webView->postMessage("two", {{"k", "v"}}));
  EXPECT_FALSE(webView->postMessage("three", 1));
  content.removeScriptMessageHandler("one");
  EXPECT_FALSE(webView->postMessage("one", 1));
  EXPECT_EQ(content.handlerNames(), std::vector<std::string>{"two"});
  EXPECT_EQ(recorder->events, std::vector<std::string>{"two {\"k\":\"v\"}"});
  recorder.reset();  // handlers are held weakly
  EXPECT_FALSE(webView->postMessage("two", 1));
}

TEST_F(WebViewTest, ScrollViewZoomsAndScrollsOnlyWhenAllowed) {
  auto scroll = webView->scrollView();
  scroll->setDelegate(recorder);
  // The delegate is asked on every pinch, whether or not it then refuses. That gives the two
  // "zoom" lines.
  EXPECT_TRUE(scroll->pinch());
  recorder->refuseZoom = true;
  EXPECT_FALSE(scroll->pinch());
  EXPECT_EQ(recorder->events, (std::vector<std::string>{"zoom", "zoom"}));
  scroll->scroll({0, 10});
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 10}));
  // With scrolling off, scroll() leaves the offset where it was.
  scroll->setScrollEnabled(false);
  scroll->scroll({0, 20});
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 10}));
}

TEST(SystemSound, RecordsEveryAlertFromAnyThread) {
  // The played sounds are recorded for the whole process, so the list is cleared first. The thread
  // is joined before the list is read.
  clearPlayedAlertSounds();
  AudioServicesPlayAlertSound(kSystemSoundID_Vibrate);
  std::thread([] { AudioServicesPlayAlertSound(1000); }).join();
  EXPECT_EQ(playedAlertSounds(), (std::vector<SystemSoundID>{4095, 1000}));
}

}  // namespace
}  // namespace platform
