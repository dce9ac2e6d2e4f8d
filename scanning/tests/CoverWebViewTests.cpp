// The web cover view: held calls, the exact script texts, escaping and
// number formats, page messages, and a missing or failing container page.

#include "ombrix/CoverWebView.h"
#include "ombrix/ScriptText.h"
#include "platform/dispatch/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace ombrix {
namespace {

using Calls = std::vector<std::string>;

// One object takes both delegate roles, so state and interaction callbacks land in a single
// ordered list.
class RecordingDelegate final : public CoverViewInteractionDelegate, public CoverViewStateDelegate {
 public:
  void hasCoverCreated(CoverView&, const std::string& code) override { calls.push_back("created " + code); }
  void hasCoverIitialized(CoverView&, const std::string& code) override { calls.push_back("initialized " + code); }
  void hasCoverReady(CoverView&, const std::string& code) override { calls.push_back("ready " + code); }
  void didReceiveInteraction(CoverView&, const std::string& action, const std::string& code) override {
    calls.push_back("interaction " + action + " " + code);
  }
  void coverViewDidBecomeReady(CoverView&) override { calls.push_back("page ready"); }
  Calls calls;
};

// Page loading and held scripts run on the main queue, so tests drain it to let them happen.
void runMainQueue() { platform::RunLoop::main().runUntilIdle(); }

class CoverWebViewTest : public ::testing::Test {
 protected:
  // The view keeps only weak references, so the fixture's shared_ptr is what keeps the delegate
  // alive.
  void SetUp() override {
    view->setInteractionDelegate(delegate);
    view->setStateDelegate(delegate);
  }
  // Drains the queue so work the test left queued runs while view and delegate still exist.
  void TearDown() override { runMainQueue(); }

  // The view is not ready until the main queue has run once.
  std::shared_ptr<CoverWebView> view = CoverWebView::create({0, 0, 375, 812});
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

// Calls held before the load run in the order they were asked, whichever thread asked them: two
// from another thread, then setLoader from this one.
TEST_F(CoverWebViewTest, HoldsCallsUntilThePageHasLoadedThenRunsThemInOrder) {
  // Calls from another thread before the page has loaded wait.
  std::thread([&] {
    view->closeAll();
    view->initCover(OnQuorb{{1, 0.25}}, "A");
  }).join();
  view->set(std::string("<p>loading</p>"));
  EXPECT_FALSE(view->isReady());
  EXPECT_EQ(delegate->calls, Calls{"created A"});  // at once, on the caller's thread
  EXPECT_TRUE(view->webView()->evaluatedScripts().empty());

  runMainQueue();
  EXPECT_TRUE(view->isReady());
  EXPECT_EQ(view->webView()->evaluatedScripts(),
            (Calls{"closeAll();", "initCoverOnQuorb('A', [1, 0.25]);", "setLoader('<p>loading</p>');"}));
  EXPECT_EQ(delegate->calls, (Calls{"created A", "page ready"}));

  // A later navigation changes nothing; calls now go straight through.
  view->webView(*view->webView(), platform::Navigation{});
  view->hide("A");
  runMainQueue();
  EXPECT_EQ(delegate->calls, (Calls{"created A", "page ready"}));
  EXPECT_EQ(view->webView()->evaluatedScripts().back(), "hideCover('A');");
}

TEST_F(CoverWebViewTest, WritesEachOperationAsItsScriptCall) {
  runMainQueue();
  // Geometry numbers are scalars, so whole values gain ".0": 0 becomes "0.0" and 375 becomes
  // "375.0".
  view->set(platform::Rect{0, -12.5, 375, 812});
  view->initCover(InSplash{0.9}, "A");
  view->removeCover("A");
  // Each text goes through escapedForScript: the quote, the JSON quotes, the backslash, and both
  // line ends.
  view->set("<b>it's</b>", "{\"a\":\"b\"}", "x\\y", "l1\nl2\r", "A");
  // An empty homography writes "[]" and a zero duration writes "0".
  view->set(CoverMode(OnQuorb{{}}), "A", 0);
  // Array entries use the shortest form with no ".0": 1 stays "1" and -3e-7 becomes "-3e-07",
  // unlike the scalar 1.0 written two lines below.
  view->set(CoverMode(OnQuorb{{1, 0.25, -3e-7}}), "A", 50);
  view->set(CoverMode(InSplash{1}), "A", 250);
  view->close("a'b\\c");
  runMainQueue();
  EXPECT_EQ(view->webView()->evaluatedScripts(),
            (Calls{
                "setDefaultCoverGeometry(0.0, -12.5, 375.0, 812.0);",
                "initCoverInSplash('A', 0.9);",
                "removeCover('A');",
                "setCoverContent('A', '<b>it\\'s</b>', '{\\\"a\\\":\\\"b\\\"}', 'x\\\\y', 'l1\\nl2\\r');",
                "setCoverHomography('A', [], 0);",
                "setCoverHomography('A', [1, 0.25, -3e-07], 50);",
                "setCoverInSplash('A', 1.0, 250);",
                "closeCover('a\\'b\\\\c');",  // codes are escaped like every other text
            }));
}

// Backslashes must be doubled before the other marks are added; otherwise the backslash put in
// front of a quote would itself be doubled. The neighbours U+2027 and U+202A share their first two
// UTF-8 bytes with the separators, so they check that matching uses the whole three-byte sequence.
TEST(ScriptText, EscapesForASingleQuotedString) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain é €", "plain é €"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"it's", "it\\'s"},
      {"l1\nl2", "l1\\nl2"},
      {"l1\rl2", "l1\\rl2"},
      {"\\\"'\n\r", "\\\\\\\"\\'\\n\\r"},  // all five, backslash first
      // The line and paragraph separators, alone, beside other text and
      // beside their UTF-8 neighbours (U+2027, U+202A), which stay.
      {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"\u2028\u2028", "\\u2028\\u2028"},
      {"\u2027\u202A", "\u2027\u202A"},
      {"\\\u2029", "\\\\\\u2029"},
      {"", ""},
  };
  // The input text is printed on failure.
  for (const auto& [text, escaped] : cases) EXPECT_EQ(escapedForScript(text), escaped) << text;
}

// Scalars that are whole numbers gain ".0", others take the shortest text that reads back the
// same, e.g. 0.1 + 0.2 gives "0.30000000000000004". Non-finite values take JavaScript's spellings
// NaN, Infinity and -Infinity.
TEST(ScriptText, WritesNumbersThatReadBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, std::string> doubles[] = {
      {375, "375.0"}, {0, "0.0"}, {0.9, "0.9"}, {-12.5, "-12.5"}, {1e21, "1e+21"},
      {0.1 + 0.2, "0.30000000000000004"}, {nan, "NaN"}, {inf, "Infinity"}, {-inf, "-Infinity"},
  };
  for (const auto& [value, text] : doubles) EXPECT_EQ(scriptDoubleText(value), text);
  // Inside arrays whole numbers lose the ".0" that scalars get.
  EXPECT_EQ(scriptArrayText(std::vector<double>{1, 0.25}), "[1, 0.25]");
  EXPECT_EQ(scriptArrayText({}), "[]");
  EXPECT_EQ(scriptArrayText(std::vector<double>{nan, -inf, 1e-300}), "[NaN, -Infinity, 1e-300]");
}

// A message produces a call only if its body is an object with a string vxcode, and for
// interactions also a string action; extra keys are ignored. postMessage returns true for each
// registered name even when the body is dropped.
TEST_F(CoverWebViewTest, TurnsPageMessagesIntoDelegateCalls) {
  runMainQueue();
  const std::tuple<std::string, nlohmann::json, Calls> cases[] = {
      {"onCoverInitialized", {{"vxcode", "A"}}, {"initialized A"}},
      {"onCoverReady", {{"vxcode", "A"}, {"extra", "x"}}, {"ready A"}},
      {"onCoverInteraction", {{"action", "halvane://pair"}, {"vxcode", "A"}}, {"interaction halvane://pair A"}},
      {"onCoverInteraction", {{"vxcode", "A"}}, {}},                     // no action
      {"onCoverInteraction", {{"action", 3}, {"vxcode", "A"}}, {}},      // a number value
      {"onCoverReady", {{"vxcode", nullptr}}, {}},
      {"onCoverReady", nlohmann::json::array({"vxcode", "A"}), {}},
      {"onCoverReady", "A", {}},
      {"onCoverReady", {{"code", "A"}}, {}},
  };
  for (const auto& [name, body, expected] : cases) {
    delegate->calls.clear();
    EXPECT_TRUE(view->webView()->postMessage(name, body));
    EXPECT_EQ(delegate->calls, expected) << name << " " << body.dump();
  }
  // An unregistered name is refused.
  EXPECT_FALSE(view->webView()->postMessage("onOther", {{"vxcode", "A"}}));
}

TEST_F(CoverWebViewTest, SetsUpAWebViewThatNeitherScrollsNorZooms) {
  const auto& webView = view->webView();
  const auto& content = *webView->configuration().userContentController;
  // Exactly the three page messages are registered, in this order.
  EXPECT_EQ(content.handlerNames(), (Calls{"onCoverInteraction", "onCoverInitialized", "onCoverReady"}));
  ASSERT_EQ(content.userScripts().size(), 1u);
  // One viewport script, run at document end in the main frame only.
  EXPECT_EQ(content.userScripts()[0].source, CoverWebView::viewportScript);
  EXPECT_EQ(content.userScripts()[0].injectionTime, platform::UserScriptInjectionTime::atDocumentEnd);
  EXPECT_TRUE(content.userScripts()[0].forMainFrameOnly);
  EXPECT_FALSE(webView->isOpaque());
  EXPECT_EQ(webView->backgroundColor(), platform::Color::clear());
  EXPECT_FALSE(webView->scrollView()->isScrollEnabled());
  EXPECT_EQ(webView->scrollView()->contentInsetAdjustmentBehavior(),
            platform::ScrollViewContentInsetAdjustmentBehavior::never);

  EXPECT_FALSE(webView->scrollView()->pinch());
  // The offset set here must be reset to zero by layout.
  webView->scrollView()->setContentOffset({0, 40}, false);
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(webView->scrollView()->contentOffset(), (platform::Point{0, 0}));
  EXPECT_EQ(webView->frame(), view->bounds());

  runMainQueue();
  // The container page is loaded only after the main queue runs, and must define the functions the
  // script calls use.
  ASSERT_TRUE(webView->pageText());
  EXPECT_NE(webView->pageText()->find("function setCoverContent("), std::string::npos);
}

// A cover view whose container page is elsewhere, or nowhere.
class ContainerAt final : public CoverWebView {
 public:
  // next is static and is set before the view is made, so loadContainer returns it whenever the
  // base class asks.
  static std::shared_ptr<ContainerAt> create(std::optional<std::filesystem::path> where) {
    next = std::move(where);
    return make<ContainerAt>({0, 0, 100, 100});
  }
  explicit ContainerAt(platform::Rect frame) : CoverWebView(frame) {}
  // nullopt means there is no page; a path to a missing file means the load fails.
  std::optional<std::filesystem::path> loadContainer() override { return next; }
  static inline std::optional<std::filesystem::path> next;
};

// In both cases calls made before and after the queue runs are dropped rather than queued: no
// script runs, the view never becomes ready and "page ready" is never sent. "created A" still
// arrives because it does not wait for the page.
TEST(CoverWebViewWithoutPage, DropsCallsInsteadOfHoldingThemForever) {
  for (auto where : {std::optional<std::filesystem::path>(), std::optional<std::filesystem::path>("/nonexistent/container.html")}) {
    auto view = ContainerAt::create(where);
    auto delegate = std::make_shared<RecordingDelegate>();
    view->setInteractionDelegate(delegate);
    view->setStateDelegate(delegate);
    view->closeAll();
    runMainQueue();
    view->initCover(InSplash{0.9}, "A");
    runMainQueue();
    EXPECT_FALSE(view->isReady());
    EXPECT_TRUE(view->webView()->evaluatedScripts().empty());
    EXPECT_EQ(delegate->calls, Calls{"created A"});
  }
}

}  // namespace
}  // namespace ombrix
