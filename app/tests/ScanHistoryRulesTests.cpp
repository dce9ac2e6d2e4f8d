// The scan and history pages' decisions, case by case.

#include <gtest/gtest.h>

#include <chrono>

#include "Application/History/HistoryRules.h"
#include "Application/History/ImageDisplayAnimator.h"
#include "Application/History/QuorbView.h"
#include "Application/History/RelativeDate.h"
#include "Application/Scan/ScanRules.h"
#include "CoverLinks.h"
#include "platform/foundation/Bundle.h"
#include "tests/ScanScreenTestSupport.h"

namespace halvane {
namespace {

using Action = ScanMenuEntry::Action;
using plexa::Privileges;

// Each cover state maps to the splash button's visibility and picture, and to whether the current
// scan is forgotten and the user remembered.
TEST(ScanRules, StateLookFollowsTheCoverState) {
  const struct {
    ombrix::State state;
    bool visible;
    std::string image;
    bool forgets;
    bool remembers;
  } cases[] = {
      {ombrix::State::initial, false, "", true, false},
      {ombrix::State::nothing, false, "", true, false},
      {ombrix::State::tracking, true, "scan_enter_splash", false, false},
      {ombrix::State::stall, true, "scan_enter_splash", false, false},
      {ombrix::State::transit, true, "scan_exit_splash", false, true},
      {ombrix::State::splash, true, "scan_exit_splash", false, true},
  };
  for (const auto& c : cases) {
    const auto look = stateLook(c.state);
    SCOPED_TRACE(std::string(ombrix::stateName(c.state)));
    EXPECT_EQ(look.splashVisible, c.visible);
    EXPECT_EQ(look.splashImage, c.image);
    EXPECT_EQ(look.forgetsScan, c.forgets);
    EXPECT_EQ(look.remembersUser, c.remembers);
    // stopsTips has no column of its own: it must equal splash visibility in every state.
    EXPECT_EQ(look.stopsTips, c.visible);
  }
}

// In these cases the entries come in the order torch, camera switch, photo mode; photo mode is
// always present and last, the torch entry offers the opposite of its current state, and the
// switch entry names the camera not in use.
TEST(ScanRules, CameraMenuOffersWhatTheCameraHas) {
  const ScanMenuEntry photo{"SCANNER_PHOTO_MODE", "scan_sniper_mode", Action::openSniper};
  const ScanMenuEntry torchOn{"SCANNER_ACTIVATE_FLASH", "scan_flash", Action::toggleTorch};
  const ScanMenuEntry torchOff{"SCANNER_DISABLE_FLASH", "scan_flash", Action::toggleTorch};
  const ScanMenuEntry toFront{"SCANNER_FRONT_CAMERA", "scan_switch_camera", Action::switchCamera};
  const ScanMenuEntry toBack{"SCANNER_BACK_CAMERA", "scan_switch_camera", Action::switchCamera};
  const struct {
    CameraAbilities camera;
    std::vector<ScanMenuEntry> entries;
  } cases[] = {
      {{false, false, false, false}, {photo}},                    // no torch, one camera
      {{true, false, false, false}, {torchOn, photo}},            // torch off, one camera
      {{true, true, true, false}, {torchOff, toFront, photo}},    // torch on, back camera
      {{false, false, true, true}, {toBack, photo}},              // front camera, no torch
  };
  // Comparing the vectors uses the equality of ScanMenuEntry, field by field and in order.
  for (const auto& c : cases) EXPECT_EQ(cameraMenuEntries(c.camera), c.entries);
}

TEST(ScanRules, OptionsFollowTheRightsOfTheThingsWorkspace) {
  const ScanMenuEntry unpair{"SCANNER_UNPAIR_THING", "scan_unpair", Action::unpair};
  const ScanMenuEntry see{"SCANNER_SEE_THING", "scan_asset", Action::showThing};
  const auto scan = test::makeScan("4abcdefgh", test::makeThing("Pump"));
  // With both privileges, unpair comes before showing the thing.
  const auto both = test::makeUser("u:1:halvane", Privileges{Privileges::manage_ws_unpairing, Privileges::manage_ws_things});
  const auto unpairOnly = test::makeUser("u:1:halvane", Privileges::manage_ws_unpairing);
  const auto manageOnly = test::makeUser("u:1:halvane", Privileges::manage_ws_things);
  const auto neither = test::makeUser("u:1:halvane", Privileges::manage_ws_covers);
  // The right to manage things in workspace "ws-2" alone gives no entries for this scan.
  const auto elsewhere = test::makeUser("u:1:halvane", Privileges::manage_ws_things, "ws-2");
  const auto noWorkspaces = test::makeUser("u:1:halvane", Privileges::manage_ws_things, std::nullopt);
  EXPECT_EQ(optionsMenuEntries(scan.get(), both.get()), (std::vector{unpair, see}));
  EXPECT_EQ(optionsMenuEntries(scan.get(), unpairOnly.get()), (std::vector{unpair}));
  EXPECT_EQ(optionsMenuEntries(scan.get(), manageOnly.get()), (std::vector{see}));
  EXPECT_TRUE(optionsMenuEntries(scan.get(), neither.get()).empty());
  EXPECT_TRUE(optionsMenuEntries(scan.get(), elsewhere.get()).empty());
  EXPECT_TRUE(optionsMenuEntries(scan.get(), noWorkspaces.get()).empty());
  // No user means no entries.
  EXPECT_TRUE(optionsMenuEntries(scan.get(), nullptr).empty());
  // A thing without workspace, or a failed scan, never offers anything.
  const auto homeless = test::makeScan("4abcdefgh", test::makeThing("Pump", std::nullopt));
  EXPECT_FALSE(showsOptionsButton(homeless.get(), both.get()));
  EXPECT_FALSE(showsOptionsButton(test::failedScan("4abcdefgh").get(), both.get()));
  // The right to manage things alone is enough for the options button.
  EXPECT_TRUE(showsOptionsButton(scan.get(), manageOnly.get()));
}

// Two absent ids count as the same user; an absent id against a present one counts as a change.
TEST(ScanRules, UserChangeResetsOnlyWhenTheIdsDiffer) {
  EXPECT_FALSE(userChanged(std::nullopt, std::nullopt));
  EXPECT_FALSE(userChanged("a", "a"));
  EXPECT_TRUE(userChanged("a", "b"));
  EXPECT_TRUE(userChanged(std::nullopt, "b"));
  EXPECT_TRUE(userChanged("a", std::nullopt));
}

TEST(CoverLinks, PlatformPrefixesBecomeTheApplicationsScheme) {
  const struct {
    const char* link;
    const char* routed;
  } cases[] = {
      {"corvane://pairing?vxcode=4abcdefgh", "halvane://pairing?vxcode=4abcdefgh"},
      {"corvane://", "halvane://"},
      {"corvane:/x", "corvane:/x"},
      {"generic:x", "halvane://generic/x"},
      {"webhook:x", "corvane://webhook/x"},
      {"halvane://x", "halvane://x"},
      {"https://x", "https://x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rewriteInteractionLink(c.link), c.routed) << c.link;
}

// The name is the first name, a space, then the last name, so a missing last name leaves a
// trailing space; the header picture follows the tenant in the id, and without a user the
// anonymous text is shown with the flag set.
TEST(HistoryRules, HeaderShowsWhoIsSignedIn) {
  auto member = test::makeUser("rq:user:public#1", Privileges{});
  member->setFirstName("Ada");
  EXPECT_EQ(historyHeader(member.get()), (HistoryHeader{"Ada ", "history_header_public", false}));
  auto business = test::makeUser("rq:user:halvane#2", Privileges{});
  business->setFirstName("Ada");
  business->setLastName("Byron");
  EXPECT_EQ(historyHeader(business.get()), (HistoryHeader{"Ada Byron", "history_header_business", false}));
  EXPECT_EQ(historyHeader(nullptr),
            (HistoryHeader{platform::Bundle::main()->localizedString("PAST_ANONYMOUS"), "history_header_anonymous", true}));
}

TEST(HistoryRules, FilterKeepsOrderAndMatchesNamesIgnoringCase) {
  const auto pump = test::makeScan("4abcdefgh", test::makeThing("Pompe Été"));
  const auto failed = test::failedScan("4zzzzzzzz");
  const auto valve = test::makeScan("4bbbbbbbb", test::makeThing("Valve"));
  const std::vector scans{pump, failed, valve};
  // An empty query returns every scan, in its order.
  EXPECT_EQ(filterScans(scans, ""), scans);
  // Matching ignores case for accented letters too: "ÉTÉ" finds "Été".
  EXPECT_EQ(filterScans(scans, "ÉTÉ"), (std::vector{pump}));
  EXPECT_EQ(filterScans(scans, "V"), (std::vector{valve}));
  // The failed scan is not found by its code, so only thing names are matched; the element type is
  // written out because an empty brace list cannot be deduced.
  EXPECT_EQ(filterScans(scans, "4zzz"), (std::vector<std::shared_ptr<plexa::Scan>>{}));
}

// Local wall-clock times in Paris (summer +2, winter +1).
std::chrono::system_clock::time_point paris(int y, unsigned m, unsigned d, int h, int min) {
  using namespace std::chrono;
  // Summer time is taken as whole months, April to October; the dates in the cases sit away from
  // the switch days, where this would be wrong by an hour.
  const int offset = (m >= 4 && m <= 10) ? 2 : 1;
  // sys_days is midnight UTC, so the local hour minus the offset gives UTC: 13 June 2024 at 15:00
  // in Paris is 13:00 UTC.
  return sys_days(year(y) / month(m) / day(d)) + hours(h - offset) + minutes(min);
}

TEST(RelativeDate, PicksTheFormByCalendarDistance) {
  // English names, with days counted in Paris time, whatever zone the test runs in.
  const platform::Calendar calendar("en_US", "Europe/Paris");
  const std::string yesterday = platform::Bundle::main()->localizedString("COMMON_DATE_YESTERDAY");
  const struct {
    std::chrono::system_clock::time_point now;
    std::chrono::system_clock::time_point date;
    std::string text;
  } cases[] = {
      {paris(2024, 6, 13, 15, 0), paris(2024, 6, 13, 8, 5), "08:05"},         // this morning
      {paris(2024, 6, 13, 15, 0), paris(2024, 6, 13, 21, 30), "21:30"},       // later today
      {paris(2024, 6, 13, 0, 10), paris(2024, 6, 12, 23, 59), yesterday},     // late yesterday
      {paris(2024, 6, 13, 15, 0), paris(2024, 6, 10, 9, 0), "Monday"},        // same week of the month
      {paris(2024, 6, 10, 9, 0), paris(2024, 6, 13, 9, 0), "Thursday"},       // later this week
      {paris(2024, 6, 11, 15, 0), paris(2024, 6, 8, 9, 0), "08 June"},        // across a week-of-month change
      {paris(2024, 1, 2, 12, 0), paris(2023, 12, 31, 12, 0), "December 31, 2023"},  // last year
      {paris(2024, 6, 13, 15, 0), paris(2024, 3, 1, 9, 0), "01 March"},       // earlier this year
      // Dates the clock holds, further apart than its count of nanoseconds
      // reaches (about 292 years): 18 June 1678 falls in the same week of
      // its month as 13 June 2024.
      {paris(2024, 6, 13, 15, 0), std::chrono::system_clock::from_time_t(-9'200'000'000), "June 18, 1678"},
      {std::chrono::system_clock::from_time_t(-9'200'000'000), std::chrono::system_clock::from_time_t(9'200'000'000),
       "July 15, 2261"},
  };
  // Each case passes the date first, then now; the expected text is printed on failure.
  for (const auto& c : cases) EXPECT_EQ(getDateFormatFromDate(c.date, c.now, calendar), c.text) << c.text;
}

TEST(ImageZoom, FramesAndScalesNeverDivideByZero) {
  const platform::Rect row(10, 20, 50, 40);
  const platform::Rect full(0, 200, 375, 375);
  // Zooming in runs from the row to the full frame; zooming out swaps the two frames.
  const auto in = zoomFrames(true, row, full);
  EXPECT_EQ(in.start, row);
  EXPECT_EQ(in.end, full);
  // The scale is the row's size over the full frame's size, here 50/375, about 0.133, across and
  // 40/375 down, the same in both directions.
  EXPECT_DOUBLE_EQ(in.scaleX, 50.0 / 375);
  EXPECT_DOUBLE_EQ(in.scaleY, 40.0 / 375);
  const auto out = zoomFrames(false, row, full);
  EXPECT_EQ(out.start, full);
  EXPECT_EQ(out.end, row);
  EXPECT_DOUBLE_EQ(out.scaleX, 50.0 / 375);
  // A zero origin, or a zoom view not laid out: the scale is 1.
  for (const auto& frames : {zoomFrames(true, {}, full), zoomFrames(false, {}, full), zoomFrames(true, row, {}),
                             zoomFrames(false, row, {})}) {
    EXPECT_EQ(frames.scaleX, 1);
    EXPECT_EQ(frames.scaleY, 1);
  }
}

TEST(QuorbSvg, CleaningDropsOnlyPlainDoubleQuotedSizes) {
  // Plain integer sizes in double quotes, with or without "px", are removed together with the
  // space before them, and viewBox is kept.
  EXPECT_EQ(cleanedSVG(R"(<svg width="120px" height="120" viewBox="0 0 1 1"/>)"), R"(<svg viewBox="0 0 1 1"/>)");
  // In these cases a decimal width or a single-quoted height is kept as written.
  EXPECT_EQ(cleanedSVG(R"(<svg width="12.5" height='120'/>)"), R"(<svg width="12.5" height='120'/>)");
  // stroke-width is not taken for a width, although it ends in width=.
  EXPECT_EQ(cleanedSVG(R"(<svg stroke-width="2"/>)"), R"(<svg stroke-width="2"/>)");
  // The page puts the SVG, after a space, in a transparent body inside an absolutely positioned
  // div pinned to all four edges.
  EXPECT_EQ(quorbPage("<svg/>"),
            "<html><body style=\"background-color: transparent;\"><div style=\"position: absolute; top: 0; left: 0; "
            "bottom: 0; right: 0;\"> <svg/></div></body></html>");
}

}  // namespace
}  // namespace halvane
