#pragma once
// Pictures of codes for tests, drawn with ZXing's writer: black modules on
// white, each module `moduleSize` pixels, inside a white margin.

#ifndef ZX_USE_UTF8
#define ZX_USE_UTF8 1
#endif
#include "platform/media/Image.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

inline Image codePicture(ZXing::BarcodeFormat format, const std::string& text, int moduleSize = 4, int margin = 40) {
  ZXing::MultiFormatWriter writer(format);
  writer.setMargin(0);
  const auto matrix = writer.encode(text, 0, 0);
  const int linear = matrix.height() == 1 ? 60 : 0;  // one-row codes get some height
  const int width = matrix.width() * moduleSize + 2 * margin;
  const int rows = linear ? linear : matrix.height() * moduleSize;
  const int height = rows + 2 * margin;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < matrix.width() * moduleSize; ++x) {
      const bool black = matrix.get(x / moduleSize, linear ? 0 : y / moduleSize);
      if (!black) continue;
      const auto at = (static_cast<std::size_t>(y + margin) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x + margin)) * 4;
      rgba[at] = rgba[at + 1] = rgba[at + 2] = 0;
    }
  return Image::fromRGBA(width, height, std::move(rgba)).value();
}

}  // namespace platform::testing
