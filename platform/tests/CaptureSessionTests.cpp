#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace platform {
namespace {

// A sample whose first luminance byte says which one it is.
SampleBuffer numberedSample(std::size_t n) {
  auto buffer = PixelBuffer::makeBiPlanar(4, 4);
  buffer->planeBytes(0)[0] = static_cast<std::uint8_t>(n);
  return {buffer, std::nullopt};
}

int numberOf(const SampleBuffer& sample) { return sample.imageBuffer->planeBytes(0)[0]; }

bool waitFor(const std::function<bool()>& condition) {
  return RunLoop::main().runUntil(condition, std::chrono::seconds(10));
}

TEST(CaptureVideoOutput, ANewerSampleReplacesTheOneWaiting) {
  DispatchQueue queue("capture.test.output");
  auto output = std::make_shared<CaptureVideoDataOutput>();
  std::mutex mutex;
  std::vector<int> received;
  output->setSampleBufferDelegate(
      [&](const SampleBuffer& s) {
        std::lock_guard lock(mutex);
        received.push_back(numberOf(s));
      },
      queue);
  // Hold the queue while three samples arrive.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  queue.async([released] { released.wait(); });
  for (std::size_t n = 1; n <= 3; ++n) output->deliver(numberedSample(n));
  EXPECT_FALSE(output->isIdle());
  release.set_value();
  queue.sync([] {});
  EXPECT_EQ(received, std::vector<int>{3});
  EXPECT_EQ(output->droppedCount(), 2u);
  EXPECT_TRUE(output->isIdle());
}

TEST(CaptureSessionPump, AReplayIsFilmedFrameByFrame) {
  std::vector<Image> pictures;
  for (int n = 0; n < 5; ++n)
    pictures.push_back(Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(50 * n))).value());
  auto source = std::make_shared<SequenceSource>(std::move(pictures), 0);
  auto device = std::make_shared<CaptureDevice>(CaptureDevicePosition::back, CaptureDeviceType::builtInWideAngleCamera, source);
  auto session = std::make_shared<CaptureSession>();
  auto output = std::make_shared<CaptureVideoDataOutput>();
  DispatchQueue queue("capture.test.pump");
  std::atomic<int> count{0};
  std::vector<int> levels;
  output->setSampleBufferDelegate(
      [&](const SampleBuffer& s) {
        s.imageBuffer->lockBaseAddress();
        levels.push_back(s.imageBuffer->baseAddressOfPlane(0)[0]);
        s.imageBuffer->unlockBaseAddress();
        ++count;
      },
      queue);
  auto input = CaptureDeviceInput::make(device).value();
  ASSERT_TRUE(session->canAddInput(input));
  session->addInput(input);
  EXPECT_FALSE(session->canAddInput(input)) << "one camera at a time";
  session->addOutput(output);
  std::vector<bool> runningChanges;
  session->observeRunning([&](bool running) { runningChanges.push_back(running); });
  session->startRunning();
  ASSERT_TRUE(waitFor([&] { return count == 5; }));
  session->stopRunning();
  queue.sync([] {});
  EXPECT_EQ(levels, (std::vector<int>{0, 50, 100, 150, 200}));
  EXPECT_EQ(output->droppedCount(), 0u);
  EXPECT_EQ(runningChanges, (std::vector<bool>{true, false}));
}

TEST(CaptureSessionEvents, RuntimeErrorsStopAndArePosted) {
  auto session = std::make_shared<CaptureSession>();
  std::optional<int> code, reason;
  bool ended = false;
  auto& center = NotificationCenter::defaultCenter();
  const auto tokens = {
      center.addObserver(CaptureSession::runtimeErrorNotification, session.get(),
                         [&](const Notification& n) { code = std::any_cast<MediaError>(n.userInfo.at(CaptureSession::errorKey)).code; }),
      center.addObserver(CaptureSession::wasInterruptedNotification, session.get(),
                         [&](const Notification& n) { reason = std::any_cast<int>(n.userInfo.at(CaptureSession::interruptionReasonKey)); }),
      center.addObserver(CaptureSession::interruptionEndedNotification, session.get(), [&](const Notification&) { ended = true; }),
  };
  session->startRunning();
  session->reportRuntimeError({-11819, "reset"});
  EXPECT_FALSE(session->isRunning());
  EXPECT_EQ(code, -11819);
  session->interrupt(3);
  session->endInterruption();
  EXPECT_EQ(reason, 3);
  EXPECT_TRUE(ended);
  for (auto token : tokens) center.removeObserver(token);
}

TEST(CaptureDevices, AuthorizationLookupAndFailures) {
  auto wide = std::make_shared<CaptureDevice>(CaptureDevicePosition::back, CaptureDeviceType::builtInWideAngleCamera, nullptr);
  auto depth = std::make_shared<CaptureDevice>(CaptureDevicePosition::front, CaptureDeviceType::builtInTrueDepthCamera, nullptr, false);
  CaptureDevice::setDevices({wide, depth});
  EXPECT_EQ(CaptureDevice::defaultDevice(CaptureDeviceType::builtInWideAngleCamera, CaptureDevicePosition::back), wide);
  EXPECT_EQ(CaptureDevice::defaultDevice(CaptureDeviceType::builtInWideAngleCamera, CaptureDevicePosition::front), nullptr);
  wide->setInputFails(true);
  EXPECT_FALSE(CaptureDeviceInput::make(wide));
  EXPECT_FALSE(depth->setTorchModeOnWithLevel(1));
  CaptureDevice::setDevices({});

  for (bool answer : {true, false}) {
    CaptureDevice::setAuthorization(CaptureAuthorizationStatus::notDetermined, answer);
    std::optional<bool> granted;
    CaptureDevice::requestAccess([&](bool g) { DispatchQueue::main().async([&, g] { granted = g; }); });
    ASSERT_TRUE(waitFor([&] { return granted.has_value(); }));
    EXPECT_EQ(*granted, answer);
    EXPECT_EQ(CaptureDevice::authorizationStatus(), answer ? CaptureAuthorizationStatus::authorized : CaptureAuthorizationStatus::denied);
  }
  CaptureDevice::setAuthorization(CaptureAuthorizationStatus::authorized);
}

TEST(CaptureSources, FileSourcesCountAndPadTheirFrames) {
  const Image picture = Image::fromRGBA(6, 4, std::vector<std::uint8_t>(96, 255)).value();
  ImageFileSource source(picture, 2, 10);
  auto first = source.nextSample();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->imageBuffer->bytesPerRowOfPlane(0), 16);
  EXPECT_EQ(first->imageBuffer->planeBytes(0)[0], 255);
  EXPECT_TRUE(source.nextSample());
  EXPECT_FALSE(source.nextSample());
  EXPECT_FALSE(ImageFileSource::load("/nonexistent.png"));
  EXPECT_FALSE(SequenceSource::load({"/nonexistent.jpg"}));
}

TEST(CaptureMetadata, OnlyTheTypesAskedFor) {
  CaptureMetadataOutput output;
  DispatchQueue queue("capture.test.metadata");
  std::vector<std::string> seen;
  output.setMetadataObjectTypes({"org.iso.QRCode"});
  output.setMetadataObjectsDelegate(
      [&](const std::vector<MetadataObject>& objects) {
        for (const auto& o : objects) seen.push_back(o.stringValue);
      },
      queue);
  output.deliver({{"org.gs1.EAN-13", "400638133393", {}}});
  output.deliver({{"org.iso.QRCode", "A-1", {}}, {"org.gs1.EAN-13", "1", {}}});
  queue.sync([] {});
  EXPECT_EQ(seen, std::vector<std::string>{"A-1"});
}

}  // namespace
}  // namespace platform
