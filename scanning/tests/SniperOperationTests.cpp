/*
 * Tests fixOrientation and SniperOperation. fixOrientation is checked on a 3 x 2 picture whose red
 * values number its pixels, in all eight EXIF orientations and at scale 2. SniperOperation runs on
 * an OperationQueue with a FakeEngine, and its completion receives either the codes or a
 * SniperError. The fixture waits for the queue and then drains the main run loop before reading
 * the result. The last test runs the default engine on a rendered tag stored sideways in a JPEG.
 */
#include "ombrix/SniperOperation.h"

#include "FakeEngine.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "support/QuorbRender.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ombrix {
namespace {

using platform::Image;
using platform::ImageOrientation;

// A 3 x 2 picture whose red component numbers its pixels row by row.
Image numbered(ImageOrientation orientation, double scale = 1) {
  std::vector<std::uint8_t> rgba;
  // Pixel i has red value i, so pixel (x, y) holds y * 3 + x, with 255 as the fourth byte.
  for (int i = 0; i < 6; ++i) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), 0, 0, 255});
  return *Image::fromRGBA(3, 2, std::move(rgba), scale, orientation);
}

// Reads the first byte of the pixel at (x, y), assuming 4 bytes per pixel and rows of pixelWidth
// pixels.
int redAt(const Image& image, int x, int y) { return image.pixels()[(std::size_t(y) * image.pixelWidth() + x) * 4]; }

struct Corner {
  int x, y;
};

// Where the stored corners (0,0), (2,0) and (0,1) are shown, from the EXIF
// reading of each orientation (which side row 0 and column 0 are on).
TEST(FixOrientation, EveryOrientationComesOutUpright) {
  struct Case {
    int exif;
    int width, height;
    Corner origin, rowEnd, columnEnd;
  };
  // Pixels 0, 2 and 3 are the stored corners. For example, EXIF 6 shows a 2 x 3 picture with
  // stored (0,0) at (1,0), stored (2,0) at (1,2) and stored (0,1) at (0,0).
  const Case cases[] = {
      {1, 3, 2, {0, 0}, {2, 0}, {0, 1}}, {2, 3, 2, {2, 0}, {0, 0}, {2, 1}}, {3, 3, 2, {2, 1}, {0, 1}, {2, 0}},
      {4, 3, 2, {0, 1}, {2, 1}, {0, 0}}, {5, 2, 3, {0, 0}, {0, 2}, {1, 0}}, {6, 2, 3, {1, 0}, {1, 2}, {0, 0}},
      {7, 2, 3, {1, 2}, {1, 0}, {0, 2}}, {8, 2, 3, {0, 2}, {0, 0}, {1, 2}},
  };
  for (const Case& c : cases) {
    const Image upright = fixOrientation(numbered(platform::imageOrientationFromExif(c.exif)));
    ASSERT_EQ(upright.pixelWidth(), c.width) << "EXIF " << c.exif;
    ASSERT_EQ(upright.pixelHeight(), c.height) << "EXIF " << c.exif;
    EXPECT_EQ(upright.orientation(), ImageOrientation::up);
    EXPECT_EQ(redAt(upright, c.origin.x, c.origin.y), 0) << "EXIF " << c.exif;
    EXPECT_EQ(redAt(upright, c.rowEnd.x, c.rowEnd.y), 2) << "EXIF " << c.exif;
    EXPECT_EQ(redAt(upright, c.columnEnd.x, c.columnEnd.y), 3) << "EXIF " << c.exif;
  }
}

TEST(FixOrientation, OnePixelPerPoint) {
  // Upright pictures come back as they are, whatever their scale.
  const Image up = numbered(ImageOrientation::up, 2);
  // An upright picture keeps the same pixel storage, even at scale 2.
  EXPECT_EQ(fixOrientation(up).pixels().data(), up.pixels().data());
  // A turned picture of scale 2 is redrawn at its size in points.
  const Image image = *Image::fromRGBA(4, 2, std::vector<std::uint8_t>(32, 9), 2, ImageOrientation::right);
  const Image upright = fixOrientation(image);
  EXPECT_EQ(upright.pixelWidth(), 1);
  EXPECT_EQ(upright.pixelHeight(), 2);
  EXPECT_EQ(upright.scale(), 1);
  // An empty image gives back an image without a bitmap.
  EXPECT_FALSE(fixOrientation(Image{}).hasBitmap());
}

class SniperOperationTest : public ::testing::Test {
 protected:
  void run(std::shared_ptr<SniperOperation> operation) {
    queue.addOperation(std::move(operation));
    queue.waitUntilAllOperationsAreFinished();
    // Drains the main run loop after the queue finishes, so anything the operation posted there
    // has run before the result is checked.
    platform::RunLoop::main().runUntilIdle();
  }
  std::shared_ptr<SniperOperation> operation(Image image, std::optional<SniperResult>& result) {
    return std::make_shared<SniperOperation>(std::move(image), [&result](SniperResult r) { result = std::move(r); },
                                             std::make_unique<test::FakeEngine>(engine));
  }

  platform::OperationQueue queue;
  std::shared_ptr<test::FakeEngine::Record> engine = std::make_shared<test::FakeEngine::Record>();
};

TEST_F(SniperOperationTest, CodesOfEveryTagInReportOrder) {
  // The tag without a code adds nothing, so the result holds the two codes in the order the engine
  // reported them.
  engine->tags = {{1000, "4abcdefgh", std::nullopt}, {1001, "7Q2xR9mKp", std::nullopt}, {1002, std::nullopt, std::nullopt}};
  std::optional<SniperResult> result;
  run(operation(numbered(ImageOrientation::right), result));
  ASSERT_TRUE(result);
  ASSERT_TRUE(*result);
  EXPECT_EQ(**result, (std::vector<std::string>{"4abcdefgh", "7Q2xR9mKp"}));
  // All five scales; the session and the bitmap are the upright picture's.
  EXPECT_EQ(engine->lastOptions->scalesToProcess, (std::vector<int32_t>{1, 1, 1, 1, 1}));
  // The picture stored as 3 x 2 and turned right is upright at 2 x 3, so the engine gets rows of 2
  // * 4 = 8 bytes at 32 bits per pixel.
  EXPECT_EQ(engine->width, 2);
  EXPECT_EQ(engine->height, 3);
  EXPECT_EQ(engine->lastBitmap->bytesPerRow, 8);
  EXPECT_EQ(engine->lastBitmap->bitsPerPixel, 32);
  EXPECT_EQ(engine->calls.back(), "release");
}

TEST_F(SniperOperationTest, FailuresAndCancellation) {
  std::optional<SniperResult> result;
  run(operation(numbered(ImageOrientation::up), result));
  ASSERT_TRUE(result);
  // No tags found gives the noQuorb error, not an empty list.
  EXPECT_EQ(*result, std::unexpected(SniperError::noQuorb()));

  result.reset();
  engine->calls.clear();
  // A failed session creation gives an error of kind error, and nothing is released after it.
  engine->createStatuses = {1};
  run(operation(numbered(ImageOrientation::up), result));
  ASSERT_TRUE(result && !*result);
  EXPECT_EQ(result->error().kind(), SniperError::Kind::error);
  EXPECT_EQ(engine->calls, std::vector<std::string>{"create"});

  result.reset();
  engine->calls.clear();
  auto cancelled = operation(numbered(ImageOrientation::up), result);
  // Cancelled before it starts, the operation never calls its completion and never touches the
  // engine, but it still reports that it has finished.
  cancelled->cancel();
  run(cancelled);
  EXPECT_FALSE(result);
  EXPECT_TRUE(engine->calls.empty());
  EXPECT_TRUE(cancelled->isFinished());

  // Without a completion it still scans and releases.
  engine->calls.clear();
  run(std::make_shared<SniperOperation>(numbered(ImageOrientation::up), nullptr, std::make_unique<test::FakeEngine>(engine)));
  EXPECT_EQ(engine->calls.back(), "release");
}

// The real engine on a rendered tag photographed sideways: the JPEG's EXIF
// orientation says "turn clockwise to show".
TEST_F(SniperOperationTest, RenderedPhotoWithExifOrientation) {
  const quorbtest::Tag tag{quorbtest::encodeCode("4abcdefgh").value(), quorbtest::TagType::Ring, false};
  quorbtest::TagPose pose;
  pose.centreX = 240;
  pose.centreY = 320;
  pose.radius = 150;
  quorbtest::RenderOptions render;
  render.width = 480;
  render.height = 640;
  render.blurSigma = 0.8;
  // The upright render is 480 wide and 640 tall, with a ring tag of radius 150 at its centre.
  const auto grey = quorbtest::renderTag(tag, pose, render).value();
  // Store the upright picture turned a quarter turn counterclockwise.
  std::vector<std::uint8_t> stored(std::size_t(640) * 480 * 4);
  for (int sy = 0; sy < 480; ++sy)
    for (int sx = 0; sx < 640; ++sx) {
      // Each stored pixel reads the upright render with its two coordinates swapped and one
      // reversed (479 - sy), giving a 640 x 480 picture.
      const std::uint8_t g = grey.at(479 - sy, sx);
      std::uint8_t* p = &stored[(std::size_t(sy) * 640 + sx) * 4];
      p[0] = p[1] = p[2] = g;
      p[3] = 255;
    }
  // The orientation travels inside the JPEG and must survive encoding and decoding, as the next
  // assertion checks.
  const auto jpeg = Image::fromRGBA(640, 480, std::move(stored), 1, ImageOrientation::right)->jpegData(0.9).value();
  const Image photo = Image::decode(jpeg).value();
  ASSERT_EQ(photo.orientation(), ImageOrientation::right);

  std::optional<SniperResult> result;
  // No engine is passed here, so the operation uses its default one.
  queue.addOperation(std::make_shared<SniperOperation>(photo, [&](SniperResult r) { result = std::move(r); }));
  // The default engine gets up to 60 seconds while the main run loop keeps running.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(*result) << result->error().description();
  EXPECT_EQ(**result, std::vector<std::string>{"4abcdefgh"});
}

}  // namespace
}  // namespace ombrix
