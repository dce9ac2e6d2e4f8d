// The road of one scan through the screens, against the loopback platform:
// the camera films a moving tag drawn as `quorb-render --sequence` draws it,
// the scan page shows the code's cover on the tag, then parks it; the
// history page lists the scan first and sends its code back.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Application/History/HistoryTableViewCell.h"
#include "Application/History/HistoryViewController.h"
#include "Application/Scan/ScanViewController.h"
#include "ombrix/VextraView.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/media/FrameSource.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenDescriber.h"
#include "storyboards/MainStoryboard.h"
#include "support/QuorbSequence.h"
#include "tests/ScanScreensFixture.h"

namespace halvane {
namespace {

// Hands the camera one frame of the inner source per permit.
class SteppedSource final : public platform::FrameSource {
 public:
  explicit SteppedSource(std::shared_ptr<platform::FrameSource> inner) : inner_(std::move(inner)) {}
  std::optional<platform::SampleBuffer> nextSample() override {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return permits_ > 0 || closed_; });
    if (closed_) return std::nullopt;
    --permits_;
    lock.unlock();
    auto sample = inner_->nextSample();
    std::lock_guard done(mutex_);
    ++taken_;
    return sample;
  }
  void release(int frames) {
    std::lock_guard lock(mutex_);
    permits_ += frames;
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  int taken() {
    std::lock_guard lock(mutex_);
    return taken_;
  }

 private:
  std::shared_ptr<platform::FrameSource> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int permits_ = 0;
  int taken_ = 0;
  bool closed_ = false;
};

platform::Image rgbaOf(const quorbtest::GreyImage& grey) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(grey.pixels.size() * 4);
  for (const auto value : grey.pixels) rgba.insert(rgba.end(), {value, value, value, 255});
  return *platform::Image::fromRGBA(grey.width, grey.height, std::move(rgba));
}

// The frames `quorb-render --code 4abcdefgh --size 640x480 --centre 300,240
// --radius 100 --sequence ROOT road --frames 5` writes, read back as pictures.
std::vector<platform::Image> renderedTagFrames(const std::filesystem::path& root) {
  const auto cells = quorbtest::encodeCode("4abcdefgh");
  EXPECT_TRUE(cells);
  const quorbtest::Tag tag{*cells, quorbtest::TagType::Ring, false};
  quorbtest::TagPose pose;
  pose.centreX = 300;
  pose.centreY = 240;
  pose.radius = 100;
  const auto written = quorbtest::writeMovingTagSequence(tag, pose, {}, {}, root.string(), "road");
  EXPECT_TRUE(written) << written.error();
  std::vector<platform::Image> frames;
  for (int n = 1; n <= 5; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d", n);
    std::ifstream dim(root / "road" / (std::string(name) + ".dim.txt"));
    int channels = 0, width = 0, height = 0;
    dim >> channels >> width >> height;
    std::ifstream bytes(root / "road" / (std::string(name) + ".img.bin"), std::ios::binary);
    quorbtest::GreyImage grey{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    bytes.read(reinterpret_cast<char*>(grey.pixels.data()), static_cast<std::streamsize>(grey.pixels.size()));
    frames.push_back(rgbaOf(grey));
  }
  return frames;
}

class ScanRoadScreenTest : public test::ScanScreensTest {
 protected:
  void TearDown() override {
    if (camera) camera->close();
    ScanScreensTest::TearDown();
    platform::CaptureDevice::setDevices({});
  }
  bool scriptSeen(const std::string& start) const {
    const auto& scripts = scan->scannerView.lock()->coverView()->webView()->evaluatedScripts();
    return std::ranges::any_of(scripts, [&](const std::string& script) { return script.starts_with(start); });
  }
  // Lets one more frame through and waits until the page has handled it.
  void film(int frames = 1) {
    const int before = camera->taken();
    camera->release(frames);
    ASSERT_TRUE(waitFor([&] { return camera->taken() == before + frames; }));
    settle();
  }

  std::shared_ptr<SteppedSource> camera;
  std::shared_ptr<ScanViewController> scan;
};

TEST_F(ScanRoadScreenTest, TagCoverParkedThenHistoryAndBack) {
  auto frames = renderedTagFrames(screens.home() / "sequences");
  const auto blank = *platform::Image::fromRGBA(640, 480, std::vector<std::uint8_t>(640 * 480 * 4, 220));
  for (int i = 0; i < 8; ++i) frames.push_back(blank);
  camera = std::make_shared<SteppedSource>(std::make_shared<platform::SequenceSource>(frames, 0));
  platform::CaptureDevice::setDevices({std::make_shared<platform::CaptureDevice>(
      platform::CaptureDevicePosition::back, platform::CaptureDeviceType::builtInWideAngleCamera, camera)});
  platform::CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::authorized);
  signIn("rq:user:halvane#1");

  auto navigation = screens.storyboard("Main")->instantiateViewController(scanNavigationScene);
  screens.show(navigation);
  settle();
  auto pager = std::dynamic_pointer_cast<SwipeNavigationViewController>(
      std::dynamic_pointer_cast<platform::NavigationController>(navigation)->viewControllers().front());
  scan = std::dynamic_pointer_cast<ScanViewController>(
      std::dynamic_pointer_cast<platform::NavigationController>(pager->mainViewController)->viewControllers().front());
  ASSERT_TRUE(scan && scan->stateMachine);
  scan->stateMachine->setVibrationEnabled(false);

  // The tag: a cover on it, the platform asked, the splash button offered.
  film(5);
  ASSERT_TRUE(waitFor([&] { return scriptSeen("setCoverContent('4abcdefgh'") && scan->currentScan != nullptr; }));
  EXPECT_TRUE(scriptSeen("initCoverOnQuorb('4abcdefgh'"));
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::tracking);
  EXPECT_EQ(scan->splashButton.lock()->imageName(), "scan_enter_splash");
  ASSERT_TRUE(scan->currentScan->thing());
  EXPECT_EQ(scan->currentScan->thing()->name().value(), "Pump");

  // The tag gone: the cover stalls, then parks.
  const auto state = [&] { return scan->stateMachine->currentState(); };
  film();
  ASSERT_TRUE(waitFor([&] { return state() == ombrix::State::stall; }));
  advance(0.5);
  film();
  ASSERT_TRUE(waitFor([&] { return state() == ombrix::State::transit; }));
  advance(0.5);
  film();
  ASSERT_TRUE(waitFor([&] { return state() == ombrix::State::splash; }));
  EXPECT_TRUE(scriptSeen("setCoverInSplash('4abcdefgh'"));
  advance(0.3);
  EXPECT_EQ(scan->splashButton.lock()->imageName(), "scan_exit_splash");
  EXPECT_FALSE(scan->splashButton.lock()->isHidden());
  EXPECT_NE(screens.describe().find("scan_exit_splash"), std::string::npos) << screens.describe();

  // What reached the platform: the scenario query with the code, and the
  // scanned-code event at the collector.
  EXPECT_TRUE(waitFor([&] {
    bool scenario = false, event = false;
    for (const auto& request : peer.requests()) {
      const std::string body = request["body"].dump();
      scenario |= request["path"] == "/scenario/graphql/" && body.find("MatchingScenario") != std::string::npos &&
                  body.find("4abcdefgh") != std::string::npos;
      event |= request["path"] == "/api/event-collector/v1/event" && body.find("4abcdefgh") != std::string::npos;
    }
    return scenario && event;
  }));

  // The history page: the scan first, with its time. The scan is dated by
  // the system clock, the page reads the screens' clock: that clock is set to
  // the scan's instant, so that a midnight between the test's start and the
  // scan (in the zone the test runs in) cannot make it another day.
  screens.clock().set(scan->currentScan->date());
  ASSERT_TRUE(screens.driver().swipePager("right"));
  settle();
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::left);
  auto history = std::dynamic_pointer_cast<HistoryViewController>(pager->leftViewController);
  ASSERT_TRUE(history);
  auto table = history->tableView.lock();
  table->layoutIfNeeded();
  auto first = std::dynamic_pointer_cast<HistoryTableViewCell>(table->cellForRow({0, 0}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->nameLabel.lock()->text(), "Pump");
  EXPECT_NE(screens.describe().find("Pump"), std::string::npos) << screens.describe();
  EXPECT_EQ(first->dateLabel.lock()->text(), platform::DateFormatter::withDateFormat("HH:mm").string(scan->currentScan->date()));
  // The record is in the SQLite file: a fresh store reads it back.
  auto reread = std::make_shared<plexa::HistoryServiceImpl>("histories", true, std::make_shared<plexa::CoreDataService>());
  ASSERT_FALSE(reread->scans().value().empty());
  EXPECT_EQ(reread->scans().value().front()->quorb().vxcode(), "4abcdefgh");

  // Tapping the row swipes back and shows that code's cover parked.
  scan->stateMachine->reset();
  table->tapRow({0, 0});
  settle();
  EXPECT_EQ(pager->currentPosition, SwipeViewPosition::main);
  EXPECT_EQ(scan->stateMachine->currentState(), ombrix::State::splash);
  EXPECT_TRUE(scriptSeen("initCoverInSplash('4abcdefgh'"));
  EXPECT_TRUE(waitFor([&] {
    return std::ranges::count_if(scan->scannerView.lock()->coverView()->webView()->evaluatedScripts(), [](const std::string& s) {
             return s.starts_with("setCoverContent('4abcdefgh'");
           }) >= 2;
  }));
}

}  // namespace
}  // namespace halvane
