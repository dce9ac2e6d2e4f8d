// The program's front: the console's commands with the front's own, over a
// window of the test.

#include "Halvane/FrontExtras.h"

#include "ombrix/CoverWebView.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace halvane {
namespace {

// Waits take a number of seconds within their bounds; anything else is
// refused with one error line and waits for nothing.
TEST(FrontCommands, WaitsTakeANumberOfSecondsWithinTheirBounds) {
  platform::test::ScreenFixture fixture;
  fixture.show(std::make_shared<platform::ViewController>());
  fixture.settle();
  std::ostringstream out;
  platform::ScreenConsole console(fixture.driver(), out);
  addFrontExtraCommands(console, fixture.window(), out, "usage");
  struct Case {
    const char* line;
    const char* error;  // the start of the error line, or none
  };
  for (const auto& c : {
           Case{"wait 0", nullptr},
           Case{"wait 1.5", nullptr},
           Case{"wait nan", "error: wait takes a number of seconds from 0 to 3600"},
           Case{"wait -nan", "error: wait takes a number of seconds from 0 to 3600"},
           Case{"wait inf", "error: wait takes a number of seconds from 0 to 3600"},
           Case{"wait -1", "error: wait takes a number of seconds from 0 to 3600"},
           Case{"wait 3601", "error: wait takes a number of seconds from 0 to 3600"},
           Case{"await Pump nan", "error: await takes a number of seconds from 0 to 600"},
           Case{"await Pump NAN", "error: await takes a number of seconds from 0 to 600"},
           Case{"await Pump inf", "error: await takes a number of seconds from 0 to 600"},
           Case{"await Pump 0", "error: await takes a number of seconds from 0 to 600"},
           Case{"await Pump 601", "error: await takes a number of seconds from 0 to 600"},
       }) {
    SCOPED_TRACE(c.line);
    out.str({});
    const auto before = fixture.clock().now();
    ASSERT_TRUE(console.execute(c.line));
    const std::string printed = out.str();
    const auto errorAt = printed.find("error: ");
    if (!c.error) {
      EXPECT_EQ(errorAt, std::string::npos) << printed;
      continue;
    }
    ASSERT_NE(errorAt, std::string::npos) << printed;
    EXPECT_EQ(printed.substr(errorAt, std::string(c.error).size()), c.error);
    EXPECT_EQ(fixture.clock().now(), before) << "no time passed";
  }
}

// A screen holding a cover view.
class CoverScreen : public platform::ViewController {
 public:
  void viewDidLoad() override {
    platform::ViewController::viewDidLoad();
    cover = ombrix::CoverWebView::create(view()->bounds());
    cover->setLayoutRule(platform::LayoutRule::fillSuperview);
    view()->addSubview(cover);
  }
  std::shared_ptr<ombrix::CoverWebView> cover;
};

// A cover screen on show, whose page has begun a cover on the tag 4abcdefgh.
struct ShownCover {
  ShownCover() {
    fixture.show(screen);
    fixture.settle();
    if (screen->cover) page().evaluateJavaScript("initCoverOnQuorb('4abcdefgh', [1,0,0,0,1,0,0,0,1]);");
  }
  platform::WebView& page() { return *screen->cover->webView(); }

  platform::test::ScreenFixture fixture;
  std::shared_ptr<CoverScreen> screen = std::make_shared<CoverScreen>();
};

// The cover line tells the covers the page was given, however long ago: a
// tag kept in view for hours gives the page more calls than its web view
// keeps.
TEST(FrontCommands, TheCoverLineHoldsOverMoreCallsThanTheWebViewKeeps) {
  ShownCover shown;
  ASSERT_TRUE(shown.screen->cover);
  auto& fixture = shown.fixture;
  auto& page = shown.page();
  page.evaluateJavaScript("initCoverOnQuorb('4zzzzzzzz', [1,0,0,0,1,0,0,0,1]);");
  page.evaluateJavaScript("setCoverContent('4abcdefgh', 'page', '{}', '{}', '{}');");
  page.evaluateJavaScript("removeCover('4zzzzzzzz');");
  EXPECT_EQ(frontCoverLine(*fixture.window()), "cover 4abcdefgh on the tag\n");
  for (std::size_t n = 0; n < 2 * platform::WebView::kMaxKeptScripts; ++n)
    page.evaluateJavaScript("setCoverHomography('4abcdefgh', [1,0,0,0,1,0,0,0,1], 0);");
  ASSERT_EQ(page.evaluatedScripts().front().rfind("setCoverHomography(", 0), 0u) << "the first calls are no longer kept";
  EXPECT_EQ(frontCoverLine(*fixture.window()), "cover 4abcdefgh on the tag\n");
  page.evaluateJavaScript("setCoverInSplash('4abcdefgh', 0);");
  EXPECT_EQ(frontCoverLine(*fixture.window()), "cover 4abcdefgh parked\n");
}

// A cover's design is read whole and no deeper than any design is: one with
// bytes after its value (a NUL among them) or nested far deeper is no error
// cover, whatever its first value says.
TEST(FrontCommands, ACoverDesignIsReadWhole) {
  ShownCover shown;
  ASSERT_TRUE(shown.screen->cover);
  std::string deep = "1";
  for (int level = 0; level < 1000; ++level) deep = "[" + deep + "]";
  const std::string design = R"({"kind": "error", "message": "Oops", "more": )";
  const struct {
    std::string design;
    std::string line;
  } designs[] = {
      {design + "[1]}", "cover 4abcdefgh on the tag: \"Oops\"\n"},
      {design + deep + "}", "cover 4abcdefgh on the tag\n"},
      {design + "[1]}" + '\0' + "{}", "cover 4abcdefgh on the tag\n"},
  };
  for (const auto& c : designs) {
    SCOPED_TRACE(c.design.substr(0, 60));
    shown.page().evaluateJavaScript("setCoverContent('4abcdefgh', 'page', '" + c.design + "', '{}', '{}');");
    EXPECT_EQ(frontCoverLine(*shown.fixture.window()), c.line);
  }
}

}  // namespace
}  // namespace halvane
