#include "platform/media/Image.h"
#include "platform/media/ImageLimits.h"
#include "platform/media/PixelBuffer.h"
#include "platform/testing/HostileFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <future>
#include <jpeglib.h>

namespace platform {
namespace {

std::vector<std::uint8_t> gradient(int width, int height) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 32), 200, static_cast<std::uint8_t>(255 - x)});
  return rgba;
}

// A grey JPEG as cameras of old and scanners write them.
std::vector<std::uint8_t> greyJpeg(int width, int height, std::uint8_t level) { return test::flatJpeg(width, height, 1, level); }

TEST(MediaImage, PngRoundTripAndEveryLayoutBecomesRgba) {
  const auto rgba = gradient(8, 4);
  const Image image = Image::fromRGBA(8, 4, rgba).value();
  const Image back = Image::decode(image.pngData().value()).value();
  EXPECT_EQ(back.pixelWidth(), 8);
  EXPECT_EQ(back.pixelHeight(), 4);
  EXPECT_TRUE(std::ranges::equal(back.pixels(), rgba));

  struct Case {
    LodePNGColorType type;
    unsigned depth;
    std::vector<std::uint8_t> pixel;  // one pixel as stored
    std::array<std::uint8_t, 4> expected;
  };
  const Case cases[] = {
      {LCT_GREY, 8, {90}, {90, 90, 90, 255}},
      {LCT_GREY_ALPHA, 8, {90, 40}, {90, 90, 90, 40}},
      {LCT_RGB, 8, {1, 2, 3}, {1, 2, 3, 255}},
      {LCT_RGB, 16, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}, {0x12, 0x56, 0x9a, 255}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> png;
    ASSERT_EQ(lodepng::encode(png, c.pixel.data(), 1, 1, c.type, c.depth), 0u);
    const Image decoded = Image::decode(png).value();
    EXPECT_TRUE(std::ranges::equal(decoded.pixels(), c.expected)) << "colour type " << c.type << " depth " << c.depth;
  }
}

TEST(MediaImage, JpegKeepsItsOrientationAndGreyBecomesRgba) {
  const Image image = Image::fromRGBA(16, 8, std::vector<std::uint8_t>(16 * 8 * 4, 120)).value();
  for (int exif = 1; exif <= 8; ++exif) {
    const auto orientation = imageOrientationFromExif(exif);
    EXPECT_EQ(exifOrientation(orientation), exif);
    const Image back = Image::decode(image.withScale(1, orientation).jpegData(0.8).value()).value();
    EXPECT_EQ(back.orientation(), orientation) << "EXIF " << exif;
    EXPECT_EQ(back.pixelWidth(), 16);
    EXPECT_NEAR(back.pixels()[0], 120, 2);
  }
  const Image grey = Image::decode(greyJpeg(8, 8, 77)).value();
  EXPECT_EQ(grey.orientation(), ImageOrientation::up);
  EXPECT_NEAR(grey.pixels()[0], 77, 1);
  EXPECT_EQ(grey.pixels()[0], grey.pixels()[2]);
  EXPECT_EQ(grey.pixels()[3], 255);
  // Quality trades size for fidelity.
  const Image noisy = Image::fromRGBA(32, 32, gradient(32, 32)).value();
  EXPECT_LT(noisy.jpegData(0.1)->size(), noisy.jpegData(1.0)->size());
}

TEST(MediaImage, SizeInPointsFollowsScaleAndOrientation) {
  const Image image = Image::fromRGBA(8, 4, gradient(8, 4), 2, ImageOrientation::right).value();
  EXPECT_EQ(image.size(), (Size{2, 4}));
  EXPECT_EQ(image.withScale(1, ImageOrientation::downMirrored).size(), (Size{8, 4}));
  EXPECT_FALSE(Image{}.hasBitmap());
  EXPECT_EQ(Image{}.size(), (Size{0, 0}));
}

TEST(MediaImage, BadInputIsRefusedWithAReason) {
  const Image image = Image::fromRGBA(8, 4, gradient(8, 4)).value();
  auto png = image.pngData().value();
  auto jpeg = image.jpegData(0.9).value();
  const std::vector<std::uint8_t> empty;
  const std::vector<std::vector<std::uint8_t>> inputs = {
      empty,
      {'G', 'I', 'F', '8', '9', 'a'},
      std::vector<std::uint8_t>(png.begin(), png.begin() + 40),
      std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20),
      {0xff, 0xd8, 0xff, 0xe1, 0x00, 0x04, 'E', 'x'},  // a cut EXIF segment
  };
  for (const auto& bytes : inputs) {
    auto decoded = Image::decode(bytes);
    ASSERT_FALSE(decoded) << bytes.size() << " bytes";
    EXPECT_FALSE(decoded.error().empty());
  }
  EXPECT_FALSE(Image::fromRGBA(8, 4, std::vector<std::uint8_t>(10)));
  EXPECT_FALSE(Image::fromRGBA(0, 4, {}));
  EXPECT_FALSE(Image::fromRGBA(1, 1, std::vector<std::uint8_t>(4), 0));
  EXPECT_NE(Image::load("/nonexistent/picture.png").error().find("cannot open"), std::string::npos);
  EXPECT_FALSE(Image{}.pngData());
}

TEST(MediaPixelBuffer, BiPlanarFromPicture) {
  // White, red, green, blue, then a row of black; rows padded by 3 bytes.
  std::vector<std::uint8_t> rgba = {255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 255};
  const Image image = Image::fromRGBA(5, 1, rgba).value();
  const auto buffer = PixelBuffer::makeBiPlanar(image, 3);
  EXPECT_EQ(buffer->pixelFormatType(), 875704422u);
  ASSERT_EQ(buffer->planeCount(), 2);
  EXPECT_EQ(buffer->widthOfPlane(0), 5);
  EXPECT_EQ(buffer->bytesPerRowOfPlane(0), 8);
  EXPECT_EQ(buffer->widthOfPlane(1), 3);
  EXPECT_EQ(buffer->heightOfPlane(1), 1);
  EXPECT_EQ(buffer->bytesPerRowOfPlane(1), 9);
  EXPECT_EQ(buffer->baseAddressOfPlane(0), nullptr) << "not locked";
  ASSERT_TRUE(buffer->lockBaseAddress());
  const std::uint8_t* luma = buffer->baseAddressOfPlane(0);
  EXPECT_EQ((std::vector<int>{luma[0], luma[1], luma[2], luma[3], luma[4]}), (std::vector<int>{255, 76, 150, 29, 0}));
  const std::uint8_t* chroma = buffer->baseAddressOfPlane(1);
  // White and red share a pair; the last pair is black alone.
  EXPECT_EQ(chroma[0], 106);  // Cb: 128 less half of red's 43
  EXPECT_EQ(chroma[1], 192);  // Cr: 128 plus half of red's 127.5
  EXPECT_EQ(chroma[4], 128);
  EXPECT_EQ(chroma[5], 128);
  buffer->unlockBaseAddress();
  EXPECT_EQ(buffer->baseAddressOfPlane(0), nullptr);
  buffer->setRefusesLock(true);
  EXPECT_FALSE(buffer->lockBaseAddress());
  EXPECT_EQ(buffer->lockRequests(), 2);
}

// Files a user may hand the picture reader: each is refused with a clear
// error at once, without waiting on anything and without allocating for the
// size a header declares. A FIFO without a writer and /dev/zero used to hang
// or grow the process; a folder threw; a small file declaring 16384x16384
// pixels was decoded into gigabytes.
TEST(MediaImage, HostileFilesAreRefusedAtOnceWithoutLargeAllocations) {
  test::TempHome home;
  const auto folder = home.path() / "folder.png";
  std::filesystem::create_directory(folder);
  const auto fifo = home.path() / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto locked = home.path() / "locked.png";
  const auto lockedPng = Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 9)).value().pngData().value();
  test::writeFile(locked, std::string(lockedPng.begin(), lockedPng.end()));
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const auto hugePng = home.path() / "huge.png";
  test::writeFile(hugePng, test::zeroPng(16384, 16384));
  const auto hugeJpeg = home.path() / "huge.jpg";
  test::writeFile(hugeJpeg, test::jpegDeclaring(16384, 16384));
  const auto progressive = home.path() / "progressive.jpg";
  test::writeFile(progressive, test::progressiveJpegDeclaring(14142, 14142));
  const auto manyScans = home.path() / "scans.jpg";
  test::writeFile(manyScans, test::progressiveJpegWithRepeatedScan(64, 64, 200));

  struct Case {
    std::filesystem::path path;
    std::string error;
  };
  const Case cases[] = {
      {folder, folder.string() + ": cannot open"},
      {fifo, fifo.string() + ": cannot open"},
      {"/dev/zero", "/dev/zero: cannot open"},
      {locked, locked.string() + ": cannot open"},
      {hugePng, "image of 16384x16384 pixels is larger than the limit of 24000000 pixels"},
      {hugeJpeg, "image of 16384x16384 pixels is larger than the limit of 200000000 pixels"},
      {progressive, "JPEG: image of 14142x14142 pixels needs more than 256 MiB to decode"},
      {manyScans, "JPEG: image of 64x64 pixels has more than 100 scans"},
  };
  const bool peakResets = test::resetPeakMemory();  // else the peak delta is not checked
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    if (c.path == locked && ::geteuid() == 0) continue;  // the superuser reads any file
    if (peakResets) test::resetPeakMemory();
    const auto before = test::peakMemoryKiB();
    auto loading = std::async(std::launch::async, [&] { return Image::load(c.path); });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "still reading";
      if (c.path == fifo) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader go
      loading.wait();
      continue;
    }
    const auto loaded = loading.get();
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find(c.error), std::string::npos) << loaded.error();
    const auto after = test::peakMemoryKiB();
    if (peakResets && before && after) {
      EXPECT_LT(*after - *before, 64 * 1024) << "KiB more at the peak";
    }
  }
}

// A JPEG above the working size is decoded at 1/2, 1/4 or 1/8 of its sides,
// the least reduction that brings it within the working size; one still
// above it at 1/8 is refused. A PNG above its own, lower cap is refused
// from its header.
TEST(MediaImage, LargePicturesDecodeAtTheWorkingSizeOrAreRefused) {
  struct Case {
    std::string bytes;
    int width;  // 0: refused with `error`
    int height;
    std::string error;
  };
  const Case cases[] = {
      {test::jpegDeclaring(4000, 4000), 4000, 4000, ""},
      {test::jpegDeclaring(4001, 4000), 2001, 2000, ""},
      {test::jpegDeclaring(12000, 9000), 3000, 2250, ""},
      {test::jpegDeclaring(14142, 14142), 3536, 3536, ""},
      {test::jpegDeclaring(65500, 2000), 16375, 500, ""},
      {test::jpegDeclaring(40000, 40000), 0, 0, "image of 40000x40000 pixels is larger than the limit of 1024000000 pixels"},
      {test::zeroPng(6000, 4000), 6000, 4000, ""},
      {test::zeroPng(6000, 4001), 0, 0, "image of 6000x4001 pixels is larger than the limit of 24000000 pixels"},
      {test::zeroPng(14000, 14000), 0, 0, "image of 14000x14000 pixels is larger than the limit of 24000000 pixels"},
  };
  // Only the working size and the PNG cap bound these.
  setMaxImagePixels(std::uint64_t{1} << 40);
  const struct Restore {
    ~Restore() { setMaxImagePixels(0); }
  } restore;
  for (const auto& c : cases) {
    const auto decoded = Image::decode({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()});
    SCOPED_TRACE(decoded ? std::to_string(decoded->pixelWidth()) + "x" + std::to_string(decoded->pixelHeight()) : decoded.error());
    if (c.width == 0) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), c.error);
      continue;
    }
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), c.width);
    EXPECT_EQ(decoded->pixelHeight(), c.height);
  }
  // The scaled picture is the picture: a flat grey stays that grey.
  const auto grey = greyJpeg(4100, 4000, 90);
  const Image half = Image::decode(grey).value();
  EXPECT_EQ(half.pixelWidth(), 2050);
  EXPECT_NEAR(half.pixels()[4 * (1000 * 2050 + 1000)], 90, 2);
}

TEST(MediaImage, ThePixelLimitIsASetting) {
  EXPECT_EQ(maxImagePixels(), kDefaultMaxImagePixels);
  const Image image = Image::fromRGBA(8, 4, gradient(8, 4)).value();
  const auto png = image.pngData().value();
  setMaxImagePixels(31);
  const auto refused = Image::decode(png);
  setMaxImagePixels(0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "image of 8x4 pixels is larger than the limit of 31 pixels");
  EXPECT_TRUE(Image::decode(png)) << "0 restores the default";
}

// The hostile fixtures are real pictures: at a small size they decode.
TEST(MediaImage, HostileFixturesAreRealPictures) {
  const auto png = test::zeroPng(300, 7);
  const auto decoded = Image::decode({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->pixelWidth(), 300);
  EXPECT_EQ(decoded->pixels()[4 * 299 * 7 - 4], 0);
  const auto jpeg = test::jpegDeclaring(64, 64);
  EXPECT_TRUE(Image::decode({reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()}));
  // Six scans of its own and 94 copies: 100 scans, the most a JPEG may hold.
  const auto scans = test::progressiveJpegWithRepeatedScan(64, 64, 94);
  const auto scanned = Image::decode({reinterpret_cast<const std::uint8_t*>(scans.data()), scans.size()});
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_NEAR(scanned->pixels()[4 * (32 * 64 + 32)], 128, 2);
}

}  // namespace
}  // namespace platform
