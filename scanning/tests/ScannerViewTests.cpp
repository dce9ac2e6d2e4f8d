/*
 * Tests ScannerView's per-frame path against a FakeEngine that records its calls. For each frame
 * the view opens an engine session, repacks the luminance rows tightly, detects and releases, and
 * then the delegate receives either the tag list or an error. Each tag carries the engine's
 * homography and a second one mapped into view coordinates through imageToViewMatrices, which also
 * flips it for a mirroring camera. The fixture starts with no camera, so the capture view settles
 * in its error state and the tests inject frames themselves. Disabled detection, camera failures
 * and toast layout are checked as well.
 */
#include "ombrix/ScannerView.h"

#include "FakeEngine.h"
#include "ScanningFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ombrix {
namespace {

using test::FakeEngine;

// Keeps every delegate callback in arrival order, with one vector for each of the three callback
// kinds.
struct ScannerCalls {
  std::vector<TagList> processed;
  std::vector<ScannerError> failedFrames;
  std::vector<CaptureError> failedCaptures;
};

class RecordingScannerDelegate final : public ScannerViewDelegate {
 public:
  void scannerView(ScannerView&, const TagList& tags) override { calls.processed.push_back(tags); }
  void scannerView(ScannerView&, ScannerError error) override { calls.failedFrames.push_back(error); }
  void scannerView(ScannerView&, CaptureError error) override { calls.failedCaptures.push_back(error); }
  ScannerCalls calls;
};

// A tag homography scaled by 0.1 and translated to (0.5, 0.5), which puts the tag's centre at the
// picture's centre in normalised coordinates.
const std::array<double, 9> kTagAtCentre{0.1, 0, 0.5, 0, 0.1, 0.5, 0, 0, 1};

class ScannerViewTest : public test::ScanningFixture {
 protected:
  void SetUp() override {
    ScanningFixture::SetUp();
    // No camera: these tests hand frames to the view themselves.
    platform::CaptureDevice::setDevices({});
    view = ScannerView::create({0, 0, 375, 812}, std::make_unique<FakeEngine>(engine));
    view->setDelegate(delegate);
    // With no devices the capture view ends in error status; waiting for that means set-up has
    // finished before any test injects a frame.
    ASSERT_TRUE(runUntil([&] { return view->captureView()->status() == CaptureView::Status::error; }));
  }

  void receive(const std::shared_ptr<platform::PixelBuffer>& buffer) {
    auto frame = Frame::make(platform::CaptureVideoOrientation::portrait, {buffer, std::nullopt});
    ASSERT_TRUE(frame);
    // Calls the view's capture-delegate method directly, as the camera would, with a portrait
    // frame and no intrinsics.
    view->captureView(*view->captureView(), *frame);
  }
  void receive(int width = 1280, int height = 720) { receive(platform::PixelBuffer::makeBiPlanar(width, height)); }

  std::shared_ptr<FakeEngine::Record> engine = std::make_shared<FakeEngine::Record>();
  std::shared_ptr<RecordingScannerDelegate> delegate = std::make_shared<RecordingScannerDelegate>();
  std::shared_ptr<ScannerView> view;
};

using Strings = std::vector<std::string>;

TEST_F(ScannerViewTest, FrameWithoutTagsStillReachesTheDelegate) {
  receive(64, 48);
  ASSERT_EQ(delegate->calls.processed.size(), 1u);
  EXPECT_TRUE(delegate->calls.processed[0].empty());
  // One frame makes one full session of create, preprocess, detect and release, even when nothing
  // is found.
  EXPECT_EQ(engine->calls, (Strings{"create", "preprocess", "detect", "release"}));
  EXPECT_EQ(engine->width, 64);
  EXPECT_EQ(engine->height, 48);
  EXPECT_EQ(engine->lastPlane.size(), 64u * 48u);
  EXPECT_FALSE(engine->lastOptions->scalesToProcess) << "default options";
}

TEST_F(ScannerViewTest, SessionFailureReportsUnknownAndTheNextFrameWorks) {
  // The first session creation returns the nonzero status 1; the next frame's creation succeeds
  // and that frame is processed normally.
  engine->createStatuses = {1};
  receive();
  EXPECT_EQ(delegate->calls.failedFrames, std::vector{ScannerError::unknown});
  EXPECT_TRUE(delegate->calls.processed.empty());
  EXPECT_EQ(engine->calls, Strings{"create"}) << "nothing to release";
  receive();
  EXPECT_EQ(delegate->calls.processed.size(), 1u);
  EXPECT_EQ(delegate->calls.failedFrames.size(), 1u);
}

TEST_F(ScannerViewTest, DisabledDetectionTouchesNeitherEngineNorPixels) {
  view->setDetectionEnabled(false);
  auto buffer = platform::PixelBuffer::makeBiPlanar(64, 48);
  receive(buffer);
  EXPECT_TRUE(engine->calls.empty());
  // No lock request means the pixels were never read.
  EXPECT_EQ(buffer->lockRequests(), 0);
  EXPECT_TRUE(delegate->calls.processed.empty());
  view->setDetectionEnabled(true);
  receive(buffer);
  EXPECT_EQ(delegate->calls.processed.size(), 1u);
}

TEST_F(ScannerViewTest, UnreadableLuminanceReleasesTheSessionAndReportsUnknown) {
  auto refusing = platform::PixelBuffer::makeBiPlanar(64, 48);
  refusing->setRefusesLock(true);
  // A refused lock leaves the luminance empty; the session is still created and then released
  // without preprocess or detect.
  receive(refusing);
  // Rows of 64 bytes announced, but only 40 bytes in each.
  receive(std::make_shared<platform::PixelBuffer>(std::vector<platform::PixelBuffer::Plane>{{64, 48, 40, std::vector<std::uint8_t>(40 * 48)}}));
  EXPECT_EQ(delegate->calls.failedFrames, (std::vector{ScannerError::unknown, ScannerError::unknown}));
  EXPECT_EQ(engine->calls, (Strings{"create", "release", "create", "release"}));
}

TEST_F(ScannerViewTest, PaddedRowsAreRepacked) {
  // Five pixels plus three bytes of padding make 8-byte rows. The padding is filled with 255, so
  // any of it reaching the engine would show in the plane.
  auto buffer = platform::PixelBuffer::makeBiPlanar(5, 3, 3);
  auto& luma = buffer->planeBytes(0);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 8; ++col) luma[std::size_t(row * 8 + col)] = static_cast<std::uint8_t>(col < 5 ? 10 * row + col : 255);
  receive(buffer);
  // Only the first five bytes of each row reach the engine; each value is 10 * row + column.
  EXPECT_EQ(engine->lastPlane, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24}));
}

TEST_F(ScannerViewTest, TagsCarryBothHomographiesUntilOneIsMissing) {
  view->layoutIfNeeded();
  // The third tag has no code, so only the two tags before it are delivered, even though a fourth
  // follows.
  engine->tags = {{1000, "4abcdefgh", kTagAtCentre}, {1001, "7Q2xR9mKp", kTagAtCentre}, {1002, std::nullopt, kTagAtCentre},
                  {1003, "5Hv3nQ8zL", kTagAtCentre}};
  receive();
  ASSERT_EQ(delegate->calls.processed.size(), 1u);
  const auto& tags = delegate->calls.processed[0];
  ASSERT_EQ(tags.size(), 2u) << "collecting stops at the missing code";
  const auto& quorb = dynamic_cast<const Quorb&>(*tags[0]);
  EXPECT_EQ(quorb.vxcode(), "4abcdefgh");
  EXPECT_EQ(quorb.homography(), std::vector<double>(kTagAtCentre.begin(), kTagAtCentre.end()));
  // This is the portrait, unmirrored matrix for a 1280 x 720 plane shown in the 375 x 812 view
  // that the layout pass just sized.
  const auto expected = imageToViewMatrices(1, false, {1280, 720}, {375, 812}).imageToView;
  const auto inView = multiply3x3(expected, kTagAtCentre);
  EXPECT_EQ(quorb.homographyInView(), std::vector<double>(inView.begin(), inView.end()));
  // The tag's centre is the picture's centre, and so the view's.
  EXPECT_NEAR(quorb.homographyInView()[2], 0.5, 1e-12);
  EXPECT_NEAR(quorb.homographyInView()[5], 0.5, 1e-12);
  EXPECT_EQ(engine->calls.back(), "release");
}

// The second tag's homography holds a NaN. Only the first tag is delivered, and every number in
// its view homography is finite even with an unknown view size.
TEST_F(ScannerViewTest, NoNonFiniteNumberLeavesTheView) {
  // Before the first layout pass the view size is unknown.
  engine->tags = {{1000, "4abcdefgh", kTagAtCentre}, {1001, "7Q2xR9mKp", std::array<double, 9>{NAN, 0, 0, 0, 1, 0, 0, 0, 1}}};
  receive();
  ASSERT_EQ(delegate->calls.processed.size(), 1u);
  const auto& tags = delegate->calls.processed[0];
  ASSERT_EQ(tags.size(), 1u);
  for (double v : dynamic_cast<const Quorb&>(*tags[0]).homographyInView()) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ScannerViewTest, MirroringFlipsTheTagPlane) {
  // Without a camera input a switch goes to the back camera; the next one
  // to the front camera, which mirrors.
  platform::CaptureDevice::setDevices({backCamera, frontCamera});
  // The first switch selects the back camera and the second the front one, which leaves the
  // capture view mirroring.
  for (auto expected : {platform::CaptureDevicePosition::back, platform::CaptureDevicePosition::front}) {
    std::optional<platform::CaptureDevicePosition> switched;
    view->captureView()->switchCameraPosition([&](platform::CaptureDevicePosition p) { switched = p; });
    ASSERT_TRUE(runUntil([&] { return switched.has_value(); }));
    ASSERT_EQ(switched, expected);
  }
  ASSERT_TRUE(view->captureView()->isMirroring());
  view->layoutIfNeeded();
  engine->tags = {{1000, "4abcdefgh", kTagAtCentre}};
  receive();
  const auto& quorb = dynamic_cast<const Quorb&>(*delegate->calls.processed.at(0).at(0));
  const auto m = imageToViewMatrices(1, true, {1280, 720}, {375, 812});
  // With mirroring, the tag homography is first multiplied by the mirror matrix and then by
  // imageToView.
  const auto expected = multiply3x3(m.imageToView, multiply3x3(kTagAtCentre, m.mirrorMatrix));
  EXPECT_EQ(quorb.homographyInView(), std::vector<double>(expected.begin(), expected.end()));
  // The mirror matrix is diag(-1, 1, 1). It negates the first column of the tag homography, so
  // element 0 of the result is the negative of the unmirrored product's.
  EXPECT_EQ(quorb.homographyInView()[0], -multiply3x3(m.imageToView, kTagAtCentre)[0]);
}

TEST_F(ScannerViewTest, CameraFailureBecomesNoDevice) {
  // A media error from the capture view reaches the delegate as CaptureError::noDevice.
  view->captureView(*view->captureView(), platform::MediaError{-1, "broken"});
  EXPECT_EQ(delegate->calls.failedCaptures, std::vector{CaptureError::noDevice});
}

TEST_F(ScannerViewTest, LayoutFillsWithTheCameraAndCentresTheToast) {
  view->layoutIfNeeded();
  EXPECT_EQ(view->captureView()->frame(), (platform::Rect{0, 0, 375, 812}));
  EXPECT_TRUE(view->toast()->isHidden());
  EXPECT_EQ(view->toast()->numberOfLines(), 0);

  view->displayToast("Hold the tag in the frame");
  EXPECT_TRUE(view->toast()->isHidden()) << "touched on the main queue only";
  platform::RunLoop::main().runUntilIdle();
  EXPECT_FALSE(view->toast()->isHidden());
  EXPECT_EQ(view->toast()->alpha(), 1);
  EXPECT_EQ(view->toast()->text(), "Hold the tag in the frame");
  view->layoutIfNeeded();
  const auto toast = view->toast()->frame();
  // The centre of the 375 x 812 view is (187.5, 406).
  EXPECT_DOUBLE_EQ(toast.midX(), 187.5);
  EXPECT_DOUBLE_EQ(toast.midY(), 406);
  EXPECT_EQ(toast.size, *view->toast()->intrinsicContentSize()) << "placed again for its new text";
  EXPECT_GT(toast.width(), 100);
  // A corner radius of half the height gives the toast fully rounded ends.
  EXPECT_EQ(view->toast()->layer().cornerRadius, toast.height() / 2);
}

}  // namespace
}  // namespace ombrix
