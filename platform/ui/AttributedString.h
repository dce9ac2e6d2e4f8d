#pragma once
// A text with attributes over ranges of it (in code points): a foreground
// colour and an underline. Ranges may overlap; later ones win.

#include "platform/ui/Geometry.h"
#include "platform/ui/Keyboard.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class UnderlineStyle { none, single };

struct TextAttributeRun {
  TextRange range;
  std::optional<Color> foregroundColor;
  UnderlineStyle underline = UnderlineStyle::none;
  friend bool operator==(const TextAttributeRun&, const TextAttributeRun&) = default;
};

struct AttributedString {
  std::string string;
  std::vector<TextAttributeRun> runs;
  friend bool operator==(const AttributedString&, const AttributedString&) = default;
};

}  // namespace platform
