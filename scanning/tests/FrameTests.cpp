/*
 * Checks how a Frame is built from a capture sample and how it hands out its planes. A sample
 * without a pixel buffer is refused with noPixelBuffer. Plane sizes are read without locking the
 * buffer. Each plane's bytes are copied on the first request and the same copy is handed out
 * again. Copies keep any row padding, and intrinsics pass through unchanged. A refused lock, or a
 * plane too short for its rows, yields empty bytes and is not cached.
 */
#include "ombrix/Frame.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using platform::CaptureVideoOrientation;
using platform::PixelBuffer;

TEST(Frame, SampleWithoutPixelBufferIsRefused) {
  auto frame = Frame::make(CaptureVideoOrientation::portrait, platform::SampleBuffer{});
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), FrameError::noPixelBuffer);
}

TEST(Frame, PlaneSizesAndOneCopyPerPlane) {
  auto buffer = PixelBuffer::makeBiPlanar(1280, 720);
  auto frame = Frame::make(CaptureVideoOrientation::landscapeLeft, {buffer, std::nullopt});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->orientation(), CaptureVideoOrientation::landscapeLeft);
  EXPECT_EQ(frame->luminanceSize(), (platform::Size{1280, 720}));
  // The chrominance plane of a 4:2:0 bi-planar buffer has half the width and half the height, so
  // 1280 x 720 gives 640 x 360 samples.
  EXPECT_EQ(frame->chrominanceSize(), (platform::Size{640, 360}));
  EXPECT_FALSE(frame->intrinsics());
  EXPECT_EQ(buffer->lockRequests(), 0) << "sizes do not copy";

  const auto first = frame->luminanceData();
  const auto second = frame->luminanceData();
  EXPECT_EQ(first.size(), 1280u * 720u);
  EXPECT_EQ(first.data(), second.data());
  EXPECT_EQ(buffer->lockRequests(), 1);
  // The chrominance copy is 1280 x 360 bytes: 640 samples of two bytes per row, over 360 rows. Its
  // lock is separate from the luminance one.
  EXPECT_EQ(frame->chrominanceData().size(), 1280u * 360u);
  EXPECT_EQ(buffer->lockRequests(), 2);
}

TEST(Frame, CopiesKeepTheRowStrideAndTheIntrinsics) {
  // The third argument is row padding: 6 pixels plus 10 bytes of padding give a 16-byte stride, so
  // row 3, column 5 sits at 16 * 3 + 5 = 53.
  auto buffer = PixelBuffer::makeBiPlanar(6, 4, 10);
  buffer->planeBytes(0)[16 * 3 + 5] = 200;  // last pixel of the last row
  const std::vector<std::uint8_t> intrinsics(48, 7);
  auto frame = Frame::make(CaptureVideoOrientation::portrait, {buffer, intrinsics});
  ASSERT_TRUE(frame);
  const auto luminance = frame->luminanceData();
  // The copy is stride times rows, 16 * 4 = 64 bytes, with the padding included.
  ASSERT_EQ(luminance.size(), 16u * 4u);
  EXPECT_EQ(luminance[16 * 3 + 5], 200);
  EXPECT_EQ(frame->intrinsics(), intrinsics);
}

TEST(Frame, FailedCopiesYieldNoBytes) {
  auto refusing = PixelBuffer::makeBiPlanar(8, 8);
  refusing->setRefusesLock(true);
  auto frame = Frame::make(CaptureVideoOrientation::portrait, {refusing, std::nullopt});
  EXPECT_TRUE(frame->luminanceData().empty());
  refusing->setRefusesLock(false);
  EXPECT_EQ(frame->luminanceData().size(), 64u) << "a refused lock is not remembered";

  // Plane 1 is missing; plane 0's bytes do not cover its rows.
  auto odd = std::make_shared<PixelBuffer>(std::vector<PixelBuffer::Plane>{{8, 8, 8, std::vector<std::uint8_t>(10)}});
  // This plane announces 8 rows of 8 bytes, 64 in all, but holds only 10, and there is no second
  // plane, so both copies come back empty and the chrominance size is zero.
  auto oddFrame = Frame::make(CaptureVideoOrientation::portrait, {odd, std::nullopt});
  EXPECT_TRUE(oddFrame->luminanceData().empty());
  EXPECT_TRUE(oddFrame->chrominanceData().empty());
  EXPECT_EQ(oddFrame->chrominanceSize(), (platform::Size{0, 0}));
}

}  // namespace
}  // namespace ombrix
