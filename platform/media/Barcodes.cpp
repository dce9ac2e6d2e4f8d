// Code recognition for the capture stand-in's metadata output, over ZXing.

#include "platform/media/Capture.h"
#include "platform/media/PixelBuffer.h"

// Results give their text as UTF-8.
#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8 1
#endif
#include <ZXing/BarcodeFormat.h>
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <ZXing/Result.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// One row pairs a reported metadata type with its ZXing format; the table decides both which
// formats are searched and how results are named.
struct CodeKind {
  const char* type;
  ZXing::BarcodeFormat format;
};

constexpr std::array<CodeKind, 11> codeKinds{{
    {MetadataObjectType::aztec, ZXing::BarcodeFormat::Aztec},
    {MetadataObjectType::code128, ZXing::BarcodeFormat::Code128},
    {MetadataObjectType::code39, ZXing::BarcodeFormat::Code39},
    {MetadataObjectType::code93, ZXing::BarcodeFormat::Code93},
    {MetadataObjectType::dataMatrix, ZXing::BarcodeFormat::DataMatrix},
    {MetadataObjectType::ean13, ZXing::BarcodeFormat::EAN13},
    {MetadataObjectType::ean8, ZXing::BarcodeFormat::EAN8},
    {MetadataObjectType::itf14, ZXing::BarcodeFormat::ITF},
    {MetadataObjectType::pdf417, ZXing::BarcodeFormat::PDF417},
    {MetadataObjectType::qr, ZXing::BarcodeFormat::QRCode},
    {MetadataObjectType::upce, ZXing::BarcodeFormat::UPCE},
}};

bool asked(const std::vector<std::string>& types, const char* type) { return std::ranges::find(types, type) != types.end(); }

// The metadata type a result is reported as; empty when it is left out.
std::string reportedType(const ZXing::Result& result, const std::string& text) {
  // UPC-A results are reported as EAN-13; their text gets a leading zero below, so 036000291452
  // becomes 0036000291452.
  if (result.format() == ZXing::BarcodeFormat::UPCA) return MetadataObjectType::ean13;
  // ITF is reported only with 14 characters; other lengths are dropped.
  if (result.format() == ZXing::BarcodeFormat::ITF && text.size() != 14) return {};
  for (const auto& kind : codeKinds)
    if (kind.format == result.format()) return kind.type;
  return {};
}

Rect boundsOf(const ZXing::Position& position) {
  // The axis-aligned box around the corner points: (10,5), (40,8), (38,30) and (9,28) give x 9, y
  // 5, width 31, height 25.
  int left = position[0].x, right = left, top = position[0].y, bottom = top;
  for (const auto& point : position) {
    left = std::min(left, point.x);
    right = std::max(right, point.x);
    top = std::min(top, point.y);
    bottom = std::max(bottom, point.y);
  }
  return Rect{static_cast<double>(left), static_cast<double>(top), static_cast<double>(right - left), static_cast<double>(bottom - top)};
}

}  // namespace

std::vector<MetadataObject> recognizeMetadataObjects(const std::uint8_t* luminance, int width, int height, int bytesPerRow,
                                                     const std::vector<std::string>& types) {
  std::vector<MetadataObject> objects;
  // A null image, a non-positive size or a row stride shorter than the width yields no objects.
  if (!luminance || width <= 0 || height <= 0 || bytesPerRow < width) return objects;
  ZXing::BarcodeFormats formats;
  for (const auto& kind : codeKinds)
    if (asked(types, kind.type)) formats |= kind.format;
  // UPC-A is searched only when EAN-13 is asked for, because it is reported as EAN-13.
  if (asked(types, MetadataObjectType::ean13)) formats |= ZXing::BarcodeFormat::UPCA;
  // When no asked type maps to a format, the image is not scanned.
  if (formats.empty()) return objects;
  ZXing::DecodeHints hints;
  hints.setFormats(formats);
  hints.setTryHarder(true);
  // One luminance byte per pixel, with rows bytesPerRow bytes apart.
  const ZXing::ImageView view(luminance, width, height, ZXing::ImageFormat::Lum, bytesPerRow);
  for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
    if (!result.isValid()) continue;
    std::string text = result.text();
    if (result.format() == ZXing::BarcodeFormat::UPCA) text.insert(0, "0");
    std::string type = reportedType(result, text);
    if (type.empty()) continue;
    objects.push_back(MetadataObject{std::move(type), std::move(text), boundsOf(result.position()), MetadataObjectKind::machineReadableCode});
  }
  return objects;
}

std::vector<MetadataObject> recognizeMetadataObjects(PixelBuffer& buffer, const std::vector<std::string>& types) {
  // A buffer that cannot be locked yields no objects; plane 0 is read as one byte per pixel.
  if (!buffer.lockBaseAddress()) return {};
  auto objects = recognizeMetadataObjects(buffer.baseAddressOfPlane(0), buffer.widthOfPlane(0), buffer.heightOfPlane(0),
                                          buffer.bytesPerRowOfPlane(0), types);
  // Unlocked only after the scan, which is the last use of the plane's address.
  buffer.unlockBaseAddress();
  return objects;
}

}  // namespace platform
