// The program's front: the console's commands with the front's own, over a
// window of the test.

#include "Halvane/FrontExtras.h"

#include "platform/testing/ScreenFixture.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/ViewController.h"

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

}  // namespace
}  // namespace halvane
