/*
 * Tests capture sessions, video and metadata outputs, devices, file sources and code recognition,
 * using sources that replay pictures in place of a camera. Frames go from a source through a
 * device input into a session, which hands them to outputs whose delegates run on their own
 * dispatch queues. Tests then wait on the main loop, or drain a queue with an empty sync, before
 * reading what arrived. SlowFilming builds a camera whose delegate spends 50 ms on each frame. The
 * stop tests use it to check that stopping, or ending every session, returns only after the frame
 * in hand is done; some run in child processes so that a hang ends only that process.
 */
#include "TestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Capture.h"
#include "platform/media/FrameSource.h"
#include "platform/testing/CodePictures.h"
#include "platform/ui/Application.h"
#include "platform/testing/WaitBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace platform {
namespace {

// A sample whose first luminance byte says which one it is.
SampleBuffer numberedSample(std::size_t n) {
  // A 4×4 bi-planar buffer with only plane 0's first byte set; the cast keeps the low byte, so
  // numbers above 255 would wrap.
  auto buffer = PixelBuffer::makeBiPlanar(4, 4);
  buffer->planeBytes(0)[0] = static_cast<std::uint8_t>(n);
  return {buffer, std::nullopt};
}

// Reads back the byte numberedSample wrote, without locking the buffer.
int numberOf(const SampleBuffer& sample) { return sample.imageBuffer->planeBytes(0)[0]; }

bool waitFor(const std::function<bool()>& condition) {
  // Runs the main loop until the condition holds and returns what the helper reports; callers
  // assert on it so that a stuck pump fails the test.
  return platform::test::runMainUntil(condition);
}

// A video output keeps at most one sample waiting for its delegate. With the queue blocked, sample
// 1 is replaced by 2 and then by 3, so the delegate sees only 3 and two drops are counted.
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
  // Blocks the serial queue on the future, so the three deliveries below cannot reach the delegate
  // yet.
  queue.async([released] { released.wait(); });
  for (std::size_t n = 1; n <= 3; ++n) output->deliver(numberedSample(n));
  // A sample is waiting, so the output is not idle.
  EXPECT_FALSE(output->isIdle());
  release.set_value();
  // An empty sync waits for all work queued before it, including the delegate call for the one
  // kept sample.
  queue.sync([] {});
  EXPECT_EQ(received, std::vector<int>{3});
  EXPECT_EQ(output->droppedCount(), 2u);
  EXPECT_TRUE(output->isIdle());
}

// Five 2×2 pictures with gray levels 0, 50, 100, 150 and 200 are replayed in order. Each must
// reach the delegate exactly once, in order, and none may be dropped.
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
        // The base address is locked while plane 0's first byte is read; that byte is expected to
        // equal the picture's gray level.
        s.imageBuffer->lockBaseAddress();
        levels.push_back(s.imageBuffer->baseAddressOfPlane(0)[0]);
        s.imageBuffer->unlockBaseAddress();
        ++count;
      },
      queue);
  auto input = CaptureDeviceInput::make(device).value();
  ASSERT_TRUE(session->canAddInput(input));
  session->addInput(input);
  // Once the input has been added, the session refuses the same input again.
  EXPECT_FALSE(session->canAddInput(input)) << "one camera at a time";
  session->addOutput(output);
  std::vector<bool> runningChanges;
  // Records every running change; start and stop must produce exactly true, then false.
  session->observeRunning([&](bool running) { runningChanges.push_back(running); });
  session->startRunning();
  // count is atomic because the delegate increments it on the queue's thread while the main loop
  // polls it.
  ASSERT_TRUE(waitFor([&] { return count == 5; }));
  session->stopRunning();
  // Drains the delegate queue, so levels, written on that queue, is complete before it is read
  // here.
  queue.sync([] {});
  EXPECT_EQ(levels, (std::vector<int>{0, 50, 100, 150, 200}));
  EXPECT_EQ(output->droppedCount(), 0u);
  EXPECT_EQ(runningChanges, (std::vector<bool>{true, false}));
}

// A camera filming one picture without end into an output whose delegate
// works a while on each frame, as a scan does.
struct SlowFilming {
  // Adds one input and the slow output at construction but does not start the session. Callers
  // must set hold or onFirstFrame before starting, because the delegate reads them without a lock.
  SlowFilming() {
    auto picture = Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 0)).value();
    auto device = std::make_shared<CaptureDevice>(CaptureDevicePosition::back, CaptureDeviceType::builtInWideAngleCamera,
                                                  std::make_shared<ImageFileSource>(picture, std::nullopt, 0));
    session->addInput(CaptureDeviceInput::make(device).value());
    output->setSampleBufferDelegate(
        [this](const SampleBuffer&) {
          // handling stays true from the start to the end of each frame, across the hold and the
          // 50 ms sleep, so tests can see that a frame is in progress.
          handling = true;
          // handled is still 0 only during the first frame, so onFirstFrame runs once at most.
          if (handled == 0 && onFirstFrame) onFirstFrame();
          if (hold) hold();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          // The count moves before handling is cleared, so a reader that sees handling false also
          // sees the new count.
          ++handled;
          handling = false;
        },
        queue);
    session->addOutput(output);
  }
  // Whether a frame is being handled now or within a while.
  bool framesGoOn() const {
    const int before = handled;
    // The wait is three frames of 50 ms. A session still filming would be inside a frame or would
    // finish one in that time; false means no frame was running or completed.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return handling || handled != before;
  }

  std::function<void()> onFirstFrame;
  // Called in each frame's handling; set before the session starts.
  std::function<void()> hold;
  // Both atomics are written on the queue's thread and read from the test's threads.
  std::atomic<bool> handling{false};
  std::atomic<int> handled{0};
  // Declared before output and session, so those two are destroyed before the queue.
  DispatchQueue queue{"capture.test.slow"};
  std::shared_ptr<CaptureVideoDataOutput> output = std::make_shared<CaptureVideoDataOutput>();
  std::shared_ptr<CaptureSession> session = std::make_shared<CaptureSession>();
};

// A stopped session has nothing left on its way to its outputs: the frame
// being handled when it was stopped is done when it reads stopped, and no
// other comes, so that its owner may go (a program may end) at once.
TEST(CaptureSessionPump, StoppedOnlyOnceTheLastFrameIsHandedOver) {
  SlowFilming camera;
  // Starts true, so the check fails if the observer never sees the stop.
  std::atomic<bool> handlingWhenStopped{true};
  camera.session->observeRunning([&](bool running) {
    // Samples handling at the moment the session reports that it has stopped.
    if (!running) handlingWhenStopped = camera.handling.load();
  });
  camera.session->startRunning();
  // Waits until a frame is being handled, so that the stop meets a frame in progress.
  ASSERT_TRUE(waitFor([&] { return camera.handling.load(); }));
  camera.session->stopRunning();
  // stopRunning has returned, so the frame it found in progress must already be finished.
  EXPECT_FALSE(camera.handling) << "a frame is still being handled";
  EXPECT_FALSE(handlingWhenStopped);
  EXPECT_FALSE(camera.framesGoOn());
  EXPECT_TRUE(camera.output->isIdle());
}

// In a child process: the program's loop ends while the camera films; when
// the application's main returns, no frame is being handled and none comes.
const test::ChildAction filmingAtTheEnd("capture-filming-at-the-end", [] {
  // Static so that the delegate class, which cannot capture, and the code after ApplicationMain
  // share one camera that outlives the loop.
  static std::unique_ptr<SlowFilming> camera;
  class FilmingDelegate : public ApplicationDelegate {
   public:
    bool didFinishLaunchingWithOptions(Application&, const LaunchOptions&) override {
      camera = std::make_unique<SlowFilming>();
      // On the first frame, termination is queued on the main queue, so the loop ends while frames
      // are still coming in.
      camera->onFirstFrame = [] { DispatchQueue::main().async([] { Application::shared().terminate(); }); };
      camera->session->startRunning();
      return true;
    }
  };
  // A writable argv holding only a program name, as ApplicationMain takes char pointers.
  char name[] = "halvane";
  char* argv[] = {name, nullptr};
  ApplicationMain(1, argv, [] { return std::make_shared<FilmingDelegate>(); });
  // Status 1 if a frame is still in progress after main returns, the session still reports
  // running, or frames keep coming during framesGoOn's wait.
  if (camera->handling || camera->session->isRunning() || camera->framesGoOn()) return 1;
  // A camera started once the loop has ended stays stopped.
  camera->session->startRunning();
  return camera->session->isRunning() || camera->framesGoOn() ? 1 : 0;
});

TEST(CaptureAtTheEnd, TheApplicationsLoopEndsOnlyOnceTheCamerasHandedOverTheirLastFrame) {
  test::TempHome home;
  // Passes only if the child action returned 0 from both of its checks.
  EXPECT_EQ(test::runInChildProcess("capture-filming-at-the-end"), 0);
}

// A stop is under way, waiting for a frame its delegate holds, when a second
// stop comes: whether a frame was still being handled when the second
// returned. The held frame is let go once the second stop has been called.
bool handlingWhenASecondStopReturns(const std::function<void(CaptureSession&)>& secondStop) {
  SlowFilming camera;
  std::promise<void> letGo;
  // Every frame blocks on the shared future until letGo is set, so the first frame stays in
  // progress until then.
  camera.hold = [held = letGo.get_future().share()] { held.wait(); };
  camera.session->startRunning();
  while (!camera.handling) std::this_thread::yield();
  // This first stop blocks, waiting for the held frame.
  std::thread first([&] { camera.session->stopRunning(); });
  while (camera.session->isRunning()) std::this_thread::yield();
  // Set just before the second stop is called, so the held frame is let go only once the second
  // thread has reached its stop.
  std::atomic<bool> called{false};
  std::atomic<bool> handlingAtReturn{false};
  std::thread second([&] {
    called = true;
    secondStop(*camera.session);
    // Samples handling right after the second stop returns.
    handlingAtReturn = camera.handling.load();
  });
  while (!called) std::this_thread::yield();
  // Releases the held frame, so both stops may now finish.
  letGo.set_value();
  second.join();
  first.join();
  // true if the second stop returned while the held frame was still running, or if frames went on
  // after both stops.
  return handlingAtReturn || camera.framesGoOn();
}

TEST(CaptureSessionPump, ASecondStopReturnsOnlyOnceTheFirstHandedOverTheLastFrame) {
  // Here the second stop is an ordinary stopRunning on the same session.
  EXPECT_FALSE(handlingWhenASecondStopReturns([](CaptureSession& session) { session.stopRunning(); }));
}

// The program's end stops every camera, and waits for a stop already under
// way (the last screen's own) as for its own.
const test::ChildAction endWhileStopping("capture-end-while-stopping", [] {
  // Here the second stop is endAll; the child's status is 1 if that returned too early.
  return handlingWhenASecondStopReturns([](CaptureSession&) { CaptureSession::endAll(); }) ? 1 : 0;
});

TEST(CaptureAtTheEnd, TheEndWaitsForAStopUnderWay) {
  test::TempHome home;
  EXPECT_EQ(test::runInChildProcess("capture-end-while-stopping"), 0);
}

// What a child process running a stop from the frame handler ends with.
enum StopInHandlerStatus : int {
  // These are the child's exit codes; the parent expects bothReturned.
  bothReturned = 0,
  firstReturnedWhileHandling = 1,  // or frames went on after both stops
  handlerStopHung = 2,
  firstStopHung = 3,
};

// A stop is under way on another thread, waiting for the frame that its
// delegate holds at a gate, when that frame's handling stops the session
// itself (as a screen may on the frame that ends a scan). Both must return,
// the first only once the frame is handled. Run in a child process: a stop
// that does not return within a long while ends the child, whose threads
// could not be joined, with its own status.
int stopFromTheHeldFrame(const std::function<void(CaptureSession&)>& stopInHandler) {
  // Each wait is bounded by 30 s. A hung stop ends the child through _Exit, which skips
  // destructors, so the blocked threads are never joined.
  constexpr auto patience = std::chrono::seconds(30);
  std::promise<void> open;
  std::promise<void> handlerStopped;
  std::atomic<bool> stoppedInHandler{false};
  auto camera = std::make_unique<SlowFilming>();
  // Runs on the delegate queue in each frame. The first frame waits at the gate and then stops the
  // session from inside its own handling.
  camera->hold = [&, opened = open.get_future().share()] {
    opened.wait();
    // exchange lets only the first frame through the gate run the stop; any later frame returns at
    // once.
    if (stoppedInHandler.exchange(true)) return;
    stopInHandler(*camera->session);
    // Tells the main thread that the stop made from the handler has returned.
    handlerStopped.set_value();
  };
  camera->session->startRunning();
  while (!camera->handling) std::this_thread::yield();
  // The first stop runs on its own thread and reports whether a frame was still being handled when
  // it returned.
  auto first = std::async(std::launch::async, [&] {
    camera->session->stopRunning();
    return camera->handling.load();
  });
  while (camera->session->isRunning()) std::this_thread::yield();
  // The gate opens only after the first stop has marked the session as not running, so that stop
  // is already waiting on this frame.
  open.set_value();
  if (handlerStopped.get_future().wait_for(patience) != std::future_status::ready) std::_Exit(handlerStopHung);
  if (first.wait_for(patience) != std::future_status::ready) std::_Exit(firstStopHung);
  // Both stops returned. The result is firstReturnedWhileHandling if the first stop saw the frame
  // still running, or if frames go on afterwards.
  return first.get() || camera->framesGoOn() ? firstReturnedWhileHandling : bothReturned;
}

const test::ChildAction stoppingInTheHandler("capture-stop-in-handler", [] {
  return stopFromTheHeldFrame([](CaptureSession& session) { session.stopRunning(); });
});
const test::ChildAction endingInTheHandler("capture-end-in-handler", [] {
  return stopFromTheHeldFrame([](CaptureSession&) { CaptureSession::endAll(); });
});

// Both variants must end with status 0; 2 or 3 would mean that a stop hung.
TEST(CaptureSessionPump, AStopFromTheFrameHandlerDoesNotWaitForTheStopWaitingOnThatFrame) {
  test::TempHome home;
  for (const char* action : {"capture-stop-in-handler", "capture-end-in-handler"}) {
    SCOPED_TRACE(action);
    EXPECT_EQ(test::runInChildProcess(action), bothReturned);
  }
}

// A runtime error stops a running session and posts its error. An interruption and its end each
// post their own notification, the first one carrying the reason.
TEST(CaptureSessionEvents, RuntimeErrorsStopAndArePosted) {
  auto session = std::make_shared<CaptureSession>();
  std::optional<int> code, reason;
  bool ended = false;
  auto& center = NotificationCenter::defaultCenter();
  // Observers listen only for this session as sender; their tokens are removed at the end, so
  // later posts cannot reach these locals.
  const auto tokens = {
      center.addObserver(CaptureSession::runtimeErrorNotification, session.get(),
                         [&](const Notification& n) { code = std::any_cast<MediaError>(n.userInfo.at(CaptureSession::errorKey)).code; }),
      center.addObserver(CaptureSession::wasInterruptedNotification, session.get(),
                         [&](const Notification& n) { reason = std::any_cast<int>(n.userInfo.at(CaptureSession::interruptionReasonKey)); }),
      center.addObserver(CaptureSession::interruptionEndedNotification, session.get(), [&](const Notification&) { ended = true; }),
  };
  session->startRunning();
  session->reportRuntimeError({-11819, "reset"});
  // The error alone stopped the session; stopRunning was never called.
  EXPECT_FALSE(session->isRunning());
  EXPECT_EQ(code, -11819);
  session->interrupt(3);
  session->endInterruption();
  EXPECT_EQ(reason, 3);
  EXPECT_TRUE(ended);
  // Unregisters all three observers before the captured locals go out of scope.
  for (auto token : tokens) center.removeObserver(token);
}

TEST(CaptureDevices, AuthorizationLookupAndFailures) {
  auto wide = std::make_shared<CaptureDevice>(CaptureDevicePosition::back, CaptureDeviceType::builtInWideAngleCamera, nullptr);
  auto depth = std::make_shared<CaptureDevice>(CaptureDevicePosition::front, CaptureDeviceType::builtInTrueDepthCamera, nullptr, false);
  // Installs the devices that the lookup searches; they are cleared again below so later tests
  // start with none.
  CaptureDevice::setDevices({wide, depth});
  EXPECT_EQ(CaptureDevice::defaultDevice(CaptureDeviceType::builtInWideAngleCamera, CaptureDevicePosition::back), wide);
  // The lookup matches both type and position, and no front wide-angle camera is installed.
  EXPECT_EQ(CaptureDevice::defaultDevice(CaptureDeviceType::builtInWideAngleCamera, CaptureDevicePosition::front), nullptr);
  wide->setInputFails(true);
  // While input is set to fail, make yields no input.
  EXPECT_FALSE(CaptureDeviceInput::make(wide));
  EXPECT_FALSE(depth->setTorchModeOnWithLevel(1));
  CaptureDevice::setDevices({});

  // Starting each time from notDetermined, the request reports the configured answer, and the
  // status becomes authorized for true or denied for false.
  for (bool answer : {true, false}) {
    CaptureDevice::setAuthorization(CaptureAuthorizationStatus::notDetermined, answer);
    std::optional<bool> granted;
    // The answer is stored through the main queue, where waitFor's loop reads it.
    CaptureDevice::requestAccess([&](bool g) { DispatchQueue::main().async([&, g] { granted = g; }); });
    ASSERT_TRUE(waitFor([&] { return granted.has_value(); }));
    EXPECT_EQ(*granted, answer);
    EXPECT_EQ(CaptureDevice::authorizationStatus(), answer ? CaptureAuthorizationStatus::authorized : CaptureAuthorizationStatus::denied);
  }
  // Restores authorization for the tests that follow.
  CaptureDevice::setAuthorization(CaptureAuthorizationStatus::authorized);
}

TEST(CaptureSources, FileSourcesCountAndPadTheirFrames) {
  // 6×4 pixels × 4 bytes = 96, all 255.
  const Image picture = Image::fromRGBA(6, 4, std::vector<std::uint8_t>(96, 255)).value();
  // The test expects exactly two samples from this source, then none.
  ImageFileSource source(picture, 2, 10);
  auto first = source.nextSample();
  ASSERT_TRUE(first);
  // The 6-byte luminance rows are padded to 16 bytes per row.
  EXPECT_EQ(first->imageBuffer->bytesPerRowOfPlane(0), 16);
  EXPECT_EQ(first->imageBuffer->planeBytes(0)[0], 255);
  EXPECT_TRUE(source.nextSample());
  EXPECT_FALSE(source.nextSample());
  // A missing file yields no source; the same holds for a sequence.
  EXPECT_FALSE(ImageFileSource::load("/nonexistent.png"));
  EXPECT_FALSE(SequenceSource::load({"/nonexistent.jpg"}));
}

TEST(CaptureMetadata, OnlyTheTypesAskedFor) {
  CaptureMetadataOutput output;
  DispatchQueue queue("capture.test.metadata");
  std::vector<std::string> seen;
  // Only QR objects are forwarded; the EAN-13 objects in both deliveries are filtered out.
  output.setMetadataObjectTypes({"org.iso.QRCode"});
  output.setMetadataObjectsDelegate(
      [&](const std::vector<MetadataObject>& objects) {
        for (const auto& o : objects) seen.push_back(o.stringValue.value_or(""));
      },
      queue);
  output.deliver({{"org.gs1.EAN-13", "400638133393", {}}});
  output.deliver({{"org.iso.QRCode", "A-1", {}}, {"org.gs1.EAN-13", "1", {}}});
  // Drains the delegate queue before seen is read.
  queue.sync([] {});
  EXPECT_EQ(seen, std::vector<std::string>{"A-1"});
}

// The codes found in one filmed frame of a picture.
std::vector<MetadataObject> codesIn(const Image& picture, const std::vector<std::string>& types) {
  ImageFileSource source(picture, 1, 3);
  auto sample = source.nextSample();
  // Empty when the source yields no sample; otherwise the one frame's buffer is scanned for the
  // given types.
  return sample ? recognizeMetadataObjects(*sample->imageBuffer, types) : std::vector<MetadataObject>{};
}

// All eleven types that the recognition tests ask for at once.
const std::vector<std::string> everyCodeKind{
    MetadataObjectType::aztec, MetadataObjectType::code128, MetadataObjectType::code39, MetadataObjectType::code93,
    MetadataObjectType::dataMatrix, MetadataObjectType::ean13, MetadataObjectType::ean8, MetadataObjectType::itf14,
    MetadataObjectType::pdf417, MetadataObjectType::qr, MetadataObjectType::upce};

// Each code drawn by codePicture is read as exactly one object with the expected type and text,
// the machine-readable kind and a nonzero width.
TEST(CaptureMetadataRecognition, EachKindIsReadWithItsTypeAndText) {
  struct Case {
    ZXing::BarcodeFormat format;
    std::string written;
    std::string type;
    std::string read;
  };
  const std::vector<Case> cases{
      {ZXing::BarcodeFormat::Aztec, "AZ-1 tag", MetadataObjectType::aztec, "AZ-1 tag"},
      {ZXing::BarcodeFormat::Code128, "C128-42", MetadataObjectType::code128, "C128-42"},
      {ZXing::BarcodeFormat::Code39, "CODE39", MetadataObjectType::code39, "CODE39"},
      {ZXing::BarcodeFormat::Code93, "CODE93", MetadataObjectType::code93, "CODE93"},
      {ZXing::BarcodeFormat::DataMatrix, "DM-7", MetadataObjectType::dataMatrix, "DM-7"},
      {ZXing::BarcodeFormat::EAN13, "4006381333931", MetadataObjectType::ean13, "4006381333931"},
      {ZXing::BarcodeFormat::EAN8, "96385074", MetadataObjectType::ean8, "96385074"},
      {ZXing::BarcodeFormat::ITF, "00012345678905", MetadataObjectType::itf14, "00012345678905"},
      {ZXing::BarcodeFormat::PDF417, "PDF-417", MetadataObjectType::pdf417, "PDF-417"},
      {ZXing::BarcodeFormat::QRCode, "QR-1 \u00e9", MetadataObjectType::qr, "QR-1 \u00e9"},
      {ZXing::BarcodeFormat::UPCE, "01234565", MetadataObjectType::upce, "01234565"},
      // A UPC-A code is reported as EAN-13 with a leading zero.
      {ZXing::BarcodeFormat::UPCA, "012345678905", MetadataObjectType::ean13, "0012345678905"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    // Every kind is asked for, so a size of 1 also shows that no other reader reports the same
    // code.
    const auto found = codesIn(testing::codePicture(c.format, c.written), everyCodeKind);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, c.type);
    EXPECT_EQ(found[0].stringValue, c.read);
    EXPECT_EQ(found[0].kind, MetadataObjectKind::machineReadableCode);
    EXPECT_GT(found[0].bounds.size.width, 0);
  }
}

TEST(CaptureMetadataRecognition, OnlyTheConfiguredKindsAreRead) {
  const auto code128 = testing::codePicture(ZXing::BarcodeFormat::Code128, "C128-42");
  // A Code 128 picture yields nothing when only QR is asked for, and nothing when no type is asked
  // for.
  EXPECT_TRUE(codesIn(code128, {MetadataObjectType::qr}).empty());
  EXPECT_TRUE(codesIn(code128, {}).empty());
  // UPC-A is read only as EAN-13; ITF of another length than 14 is not ITF-14.
  EXPECT_TRUE(codesIn(testing::codePicture(ZXing::BarcodeFormat::UPCA, "012345678905"), {MetadataObjectType::upce}).empty());
  EXPECT_TRUE(codesIn(testing::codePicture(ZXing::BarcodeFormat::ITF, "123456"), everyCodeKind).empty());
  // No readable plane: nothing, no crash.
  EXPECT_TRUE(recognizeMetadataObjects(nullptr, 10, 10, 10, everyCodeKind).empty());
  auto unlockable = PixelBuffer::makeBiPlanar(8, 8);
  // A buffer that refuses to lock is not read, and the result is empty.
  unlockable->setRefusesLock(true);
  EXPECT_TRUE(recognizeMetadataObjects(*unlockable, everyCodeKind).empty());
}

TEST(CaptureMetadataRecognition, ASessionHandsFilmedCodesToTheDelegateOnItsQueue) {
  // Only QR is configured, so the Code 128 picture in the middle must not reach the delegate.
  std::vector<Image> pictures{testing::codePicture(ZXing::BarcodeFormat::QRCode, "first"),
                              testing::codePicture(ZXing::BarcodeFormat::Code128, "ignored"),
                              testing::codePicture(ZXing::BarcodeFormat::QRCode, "second")};
  auto source = std::make_shared<SequenceSource>(std::move(pictures), 0);
  auto device = std::make_shared<CaptureDevice>(CaptureDevicePosition::back, CaptureDeviceType::builtInWideAngleCamera, source);
  auto session = std::make_shared<CaptureSession>();
  auto output = std::make_shared<CaptureMetadataOutput>();
  DispatchQueue queue("capture.test.codes");
  std::mutex mutex;
  std::vector<std::string> seen;
  std::atomic<bool> onQueue{true};
  output->setMetadataObjectTypes({MetadataObjectType::qr});
  output->setMetadataObjectsDelegate(
      [&](const std::vector<MetadataObject>& objects) {
        // Any delegate call made off its queue clears the flag, which is checked at the end.
        if (!queue.isCurrent()) onQueue = false;
        std::lock_guard lock(mutex);
        for (const auto& o : objects) seen.push_back(o.stringValue.value_or("<none>"));
      },
      queue);
  session->addInput(CaptureDeviceInput::make(device).value());
  session->addOutput(output);
  session->startRunning();
  // seen is written on the delegate queue, so it is read under the same mutex.
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    return seen.size() == 2;
  }));
  session->stopRunning();
  // Drains deliveries queued before the stop so that the checks see them.
  queue.sync([] {});
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(onQueue);
}

}  // namespace
}  // namespace platform
