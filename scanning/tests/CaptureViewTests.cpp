#include "ombrix/CaptureView.h"

#include "ScanningFixture.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ombrix {
namespace {

using platform::CaptureDevicePosition;
using ViewState = CaptureView::State;
using Status = CaptureView::Status;

class FrameCounter final : public CaptureViewDelegate, public CaptureViewMetadataDelegate {
 public:
  void captureView(CaptureView&, const platform::MediaError&) override {}
  void captureView(CaptureView&, Frame& frame) override {
    if (frame.orientation() == platform::CaptureVideoOrientation::portrait) ++frames;
  }
  void captureView(CaptureView&, const std::vector<platform::MetadataObject>& objects) override {
    metadata += static_cast<int>(objects.size());
  }
  std::atomic<int> frames{0};
  std::atomic<int> metadata{0};
};

class CaptureViewTest : public test::ScanningFixture {
 protected:
  std::shared_ptr<CaptureView> started(CaptureViewConfiguration configuration = {}) {
    auto view = CaptureView::create(std::move(configuration));
    EXPECT_TRUE(runUntil([&] { return view->state() == ViewState::started; }));
    waitForBlurLift(*view);
    return view;
  }
  // The camera reports it runs from its own thread, then lifts the blur on the
  // main queue: the lift's animation starts (its end state set at once) only
  // when that turn has run, and its completion is timed from there.
  void waitForBlurLift(CaptureView& view) {
    EXPECT_TRUE(runUntil([&] { return view.blurView()->alpha() == 0; }));
  }
  ViewState startAndWait(CaptureView& view) {
    std::optional<ViewState> reported;
    view.startRunning([&](ViewState s) { reported = s; });
    EXPECT_TRUE(runUntil([&] { return reported.has_value(); }));
    return reported.value_or(ViewState::stopping);
  }
  CaptureDevicePosition switchAndWait(CaptureView& view) {
    std::optional<CaptureDevicePosition> reported;
    view.switchCameraPosition([&](CaptureDevicePosition p) { reported = p; });
    EXPECT_TRUE(runUntil([&] { return reported.has_value(); }));
    return reported.value_or(CaptureDevicePosition::unspecified);
  }
};

TEST(CapturePreset, ByHardwareModel) {
  const std::pair<const char*, platform::SessionPreset> cases[] = {
      {"iPhone5,2", platform::SessionPreset::vga640x480},   {"iPod9,1", platform::SessionPreset::vga640x480},
      {"iPad8,5", platform::SessionPreset::hd1920x1080},    {"iPad7,1", platform::SessionPreset::hd1920x1080},
      {"iPhone12,1", platform::SessionPreset::hd1280x720},  {"x86_64", platform::SessionPreset::hd1280x720},
      {"iPhone5,2 ", platform::SessionPreset::hd1280x720},  {"iPad8,\xff", platform::SessionPreset::hd1280x720},
  };
  for (const auto& [model, preset] : cases) EXPECT_EQ(preferredSessionPreset(model), preset) << model;
}

TEST_F(CaptureViewTest, ConfiguresStartsByItselfAndDeliversFrames) {
  auto counter = std::make_shared<FrameCounter>();
  auto view = CaptureView::create({0, 0, 320, 480});
  view->setCaptureViewDelegate(counter);
  ASSERT_TRUE(runUntil([&] { return view->state() == ViewState::started; }));
  EXPECT_EQ(view->status(), Status::success);
  EXPECT_EQ(view->captureSession()->sessionPreset(), preferredSessionPreset());
  EXPECT_EQ(view->cameraPosition(), CaptureDevicePosition::back);
  EXPECT_FALSE(view->isMirroring());
  EXPECT_EQ(view->captureSession()->outputs().size(), 1u) << "no metadata types, no metadata output";
  ASSERT_TRUE(runUntil([&] { return counter->frames >= 3; }));

  // The blur lifts once the camera runs.
  waitForBlurLift(*view);
  EXPECT_FALSE(view->blurView()->isHidden());
  finishAnimations();
  EXPECT_EQ(view->blurView()->alpha(), 0);
  EXPECT_TRUE(view->blurView()->isHidden());

  EXPECT_EQ(backCamera->videoZoomFactor(), 1.0);
  // A second start answers at once, on the calling thread.
  std::optional<ViewState> second;
  view->startRunning([&](ViewState s) { second = s; });
  EXPECT_EQ(second, ViewState::started);
}

TEST_F(CaptureViewTest, StopCoversThePictureAndStopWhenStoppedDoesNothing) {
  auto view = started();
  finishAnimations();
  view->stopRunning();
  // The session stops on its own queue, which may already have reported it.
  EXPECT_NE(view->state(), ViewState::started);
  ASSERT_TRUE(runUntil([&] { return view->state() == ViewState::stopped; }));
  // The blur covers the picture from the main queue's next turn.
  platform::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(view->blurView()->isHidden());
  EXPECT_EQ(view->blurView()->alpha(), 1);

  view->blurView()->setAlpha(0.5);
  view->stopRunning();
  finishAnimations();
  EXPECT_EQ(view->state(), ViewState::stopped);
  EXPECT_EQ(view->blurView()->alpha(), 0.5) << "no blur animation";
}

// Holds the session's running notices before the view hears of them, as a
// session whose queue lags behind the starts and stops asked of it.
class NoticeGate {
 public:
  // From now on each notice waits until it is let through.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Waits until `count` notices in all reached the closed gate.
  bool waitForHeld(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
  }
  void letOneThrough() {
    std::lock_guard lock(mutex_);
    ++passes_;
    changed_.notify_all();
  }
  void open() {
    std::lock_guard lock(mutex_);
    closed_ = false;
    changed_.notify_all();
  }
  void notice() {
    std::unique_lock lock(mutex_);
    if (!closed_) return;
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !closed_ || passes_ > 0; });
    if (closed_) --passes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  int held_ = 0;
  int passes_ = 0;
};

// A camera view whose session tells the gate of each notice before the view,
// and whose configuration may wait until the test lets it run.
class GatedCaptureView final : public CaptureView {
 public:
  static std::shared_ptr<GatedCaptureView> create(std::shared_ptr<NoticeGate> gate, bool configureLater = false) {
    // Destroyed on the main thread, as the view's own create does.
    std::shared_ptr<GatedCaptureView> view(new GatedCaptureView(std::move(gate), configureLater), [](GatedCaptureView* v) {
      if (platform::DispatchQueue::main().isCurrent()) delete v;
      else platform::DispatchQueue::main().async([v] { delete v; });
    });
    view->setUp();
    return view;
  }
  void configureNow() { CaptureView::configure(); }

 protected:
  void setUp() override {
    captureSession()->observeRunning([gate = gate_](bool) { gate->notice(); });
    CaptureView::setUp();
  }
  void configure() override {
    if (!configureLater_) CaptureView::configure();
  }

 private:
  GatedCaptureView(std::shared_ptr<NoticeGate> gate, bool configureLater)
      : CaptureView({0, 0, 320, 480}), gate_(std::move(gate)), configureLater_(configureLater) {}
  std::shared_ptr<NoticeGate> gate_;
  const bool configureLater_;
};

// Stops and starts come faster than the session tells what it did: each
// notice the view hears is late, and speaks of an earlier ask. Whatever came
// late, the camera ends as last asked: here, running.
TEST_F(CaptureViewTest, StopsAndStartsWhileTheSessionLagsEndAsLastAsked) {
  auto gate = std::make_shared<NoticeGate>();
  auto view = GatedCaptureView::create(gate);
  ASSERT_TRUE(runUntil([&] { return view->state() == ViewState::started; }));
  waitForBlurLift(*view);
  finishAnimations();

  gate->close();
  view->stopRunning();
  ASSERT_TRUE(gate->waitForHeld(1)) << "the stop";
  view->startRunning();
  gate->letOneThrough();
  ASSERT_TRUE(gate->waitForHeld(2)) << "the start";
  view->startRunning();
  view->stopRunning();
  gate->letOneThrough();
  // The started notice has reached the view, the stop's is held.
  ASSERT_TRUE(gate->waitForHeld(3)) << "the second stop";
  std::optional<ViewState> reported;
  view->startRunning([&](ViewState s) { reported = s; });
  gate->open();

  ASSERT_TRUE(runUntil([&] { return reported.has_value(); }));
  ASSERT_TRUE(runUntil([&] { return view->state() == ViewState::started && view->captureSession()->isRunning(); }));
  // The stops' blur came before the start's answer; the start lifted it.
  waitForBlurLift(*view);
  finishAnimations();
  EXPECT_TRUE(view->blurView()->isHidden());
  EXPECT_EQ(view->state(), ViewState::started);
  EXPECT_TRUE(view->captureSession()->isRunning());
}

// The camera starts by itself once configured, unless its owner asked
// before: then it is as last asked.
TEST_F(CaptureViewTest, AsksBeforeTheConfigurationAreKept) {
  struct Case {
    const char* asks;  // s: stop, r: start
    bool runs;
  };
  for (const auto& c : {Case{"", true}, Case{"s", false}, Case{"sr", true}, Case{"rs", false}, Case{"srs", false}}) {
    SCOPED_TRACE(c.asks);
    auto view = GatedCaptureView::create(std::make_shared<NoticeGate>(), true);
    for (const char* ask = c.asks; *ask != 0; ++ask) {
      if (*ask == 's') view->stopRunning();
      else view->startRunning();
    }
    view->configureNow();
    // The switch's work is queued after the configuration's: its answer
    // tells that the configuration is done.
    EXPECT_NE(switchAndWait(*view), CaptureDevicePosition::unspecified);
    EXPECT_EQ(view->state(), c.runs ? ViewState::started : ViewState::stopped);
    EXPECT_EQ(view->captureSession()->isRunning(), c.runs);
    EXPECT_EQ(view->status(), Status::success);
  }
}

TEST_F(CaptureViewTest, AccessRefusedKeepsTheCameraOff) {
  for (auto [status, answer] : {std::pair{platform::CaptureAuthorizationStatus::denied, true},
                                std::pair{platform::CaptureAuthorizationStatus::restricted, true},
                                std::pair{platform::CaptureAuthorizationStatus::notDetermined, false}}) {
    platform::CaptureDevice::setAuthorization(status, answer);
    auto view = CaptureView::create({0, 0, 320, 480});
    EXPECT_EQ(startAndWait(*view), ViewState::starting);
    EXPECT_EQ(view->status(), Status::notAuthorized);
    EXPECT_FALSE(view->captureSession()->isRunning());
    finishAnimations();
    EXPECT_FALSE(view->blurView()->isHidden());
    EXPECT_EQ(view->blurView()->alpha(), 1);
  }
}

TEST_F(CaptureViewTest, AccessGrantedOnRequestConfiguresAfterTheAnswer) {
  platform::CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::notDetermined, true);
  auto view = started();
  EXPECT_EQ(view->status(), Status::success);
}

TEST_F(CaptureViewTest, ConfigurationFailuresLeaveTheCameraStarting) {
  // No device; an input that cannot be made.
  platform::CaptureDevice::setDevices({frontCamera});
  auto noDevice = CaptureView::create({0, 0, 320, 480});
  EXPECT_EQ(startAndWait(*noDevice), ViewState::starting);
  EXPECT_EQ(noDevice->status(), Status::error);

  platform::CaptureDevice::setDevices({backCamera});
  backCamera->setInputFails(true);
  auto noInput = CaptureView::create({0, 0, 320, 480});
  EXPECT_EQ(startAndWait(*noInput), ViewState::starting);
  EXPECT_EQ(noInput->status(), Status::error);
  EXPECT_EQ(noInput->cameraPosition(), CaptureDevicePosition::unspecified);
}

TEST_F(CaptureViewTest, SwitchingCamerasTogglesMirroring) {
  auto view = started();
  EXPECT_TRUE(view->isSwitchCameraPositionAvalaible());
  EXPECT_EQ(switchAndWait(*view), CaptureDevicePosition::front);
  EXPECT_TRUE(view->isMirroring());
  EXPECT_EQ(view->cameraPosition(), CaptureDevicePosition::front);
  EXPECT_EQ(switchAndWait(*view), CaptureDevicePosition::back);
  EXPECT_FALSE(view->isMirroring());

  // Starting on the front camera does not mirror until a switch.
  auto front = started(CaptureViewConfiguration::Builder().initialCameraPosition(CaptureDevicePosition::front).build());
  EXPECT_EQ(front->cameraPosition(), CaptureDevicePosition::front);
  EXPECT_FALSE(front->isMirroring());

  platform::CaptureDevice::setDevices({backCamera});
  EXPECT_FALSE(view->isSwitchCameraPositionAvalaible());
  EXPECT_EQ(switchAndWait(*view), CaptureDevicePosition::unspecified);
  EXPECT_FALSE(view->isMirroring());
  EXPECT_EQ(view->cameraPosition(), CaptureDevicePosition::back) << "the input stays";
}

TEST_F(CaptureViewTest, Torch) {
  auto view = started();
  EXPECT_TRUE(view->hasTorch());
  EXPECT_TRUE(view->tooggleTorch());
  EXPECT_TRUE(view->isTorchOn());
  EXPECT_FALSE(view->tooggleTorch());
  EXPECT_FALSE(view->isTorchOn());
  backCamera->setTorchFails(true);
  EXPECT_FALSE(view->tooggleTorch());
  backCamera->setLockFails(true);
  EXPECT_FALSE(view->tooggleTorch());
  EXPECT_FALSE(backCamera->isLockedForConfiguration());

  EXPECT_EQ(switchAndWait(*view), CaptureDevicePosition::front);
  EXPECT_FALSE(view->hasTorch());
  EXPECT_FALSE(view->tooggleTorch());
  EXPECT_FALSE(view->isTorchOn());
}

TEST_F(CaptureViewTest, RuntimeErrorsRestartOnlyAfterAMediaServicesReset) {
  auto view = started();
  view->captureSession()->reportRuntimeError({-11819, "Media services were reset."});
  ASSERT_TRUE(runUntil([&] { return view->state() == ViewState::started; }));
  EXPECT_TRUE(view->captureSession()->isRunning());

  view->captureSession()->reportRuntimeError({-11800, "The operation could not be completed."});
  platform::RunLoop::main().runUntilIdle();
  EXPECT_EQ(view->state(), ViewState::stopped);
  EXPECT_FALSE(view->captureSession()->isRunning());

  // An interruption that ends, and the application becoming active, start it.
  view->captureSession()->interrupt(2);
  view->captureSession()->endInterruption();
  ASSERT_TRUE(runUntil([&] { return view->state() == ViewState::started; }));
  view->stopRunning();
  ASSERT_TRUE(runUntil([&] { return view->state() == ViewState::stopped; }));
  platform::Application::becomeActive();
  ASSERT_TRUE(runUntil([&] { return view->state() == ViewState::started; }));
}

TEST_F(CaptureViewTest, MetadataOutputOnlyWhenTypesAreConfigured) {
  auto counter = std::make_shared<FrameCounter>();
  auto view = started(CaptureViewConfiguration::Builder().metadataObjectTypes({"org.iso.QRCode"}).build());
  view->setMetadataDelegate(counter);
  ASSERT_EQ(view->captureSession()->outputs().size(), 2u);
  EXPECT_EQ(view->metadataCaptureOutput()->metadataObjectTypes(), std::vector<std::string>{"org.iso.QRCode"});
  view->metadataCaptureOutput()->deliver({{"org.iso.QRCode", "A-1", {}}, {"org.gs1.EAN-13", "400638133393", {}}});
  ASSERT_TRUE(runUntil([&] { return counter->metadata == 1; }));
}

TEST_F(CaptureViewTest, LayoutFollowsTheInterfaceOrientation) {
  auto view = CaptureView::create({0, 0, 320, 480});
  platform::Application::setStatusBarOrientation(platform::InterfaceOrientation::landscapeLeft);
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(view->videoOrientation(), platform::CaptureVideoOrientation::landscapeLeft);
  EXPECT_EQ(view->videoPreviewLayer().connectionVideoOrientation, platform::CaptureVideoOrientation::landscapeLeft);
  EXPECT_EQ(view->blurView()->frame(), (platform::Rect{0, 0, 320, 480}));
  platform::Application::setStatusBarOrientation(platform::InterfaceOrientation::unknown);
  view->setNeedsLayout();
  view->layoutIfNeeded();
  EXPECT_EQ(view->videoOrientation(), platform::CaptureVideoOrientation::portrait);
  platform::Application::setStatusBarOrientation(platform::InterfaceOrientation::portrait);
}

}  // namespace
}  // namespace ombrix
