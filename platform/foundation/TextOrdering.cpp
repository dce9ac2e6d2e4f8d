/*
 * Normalizes UTF-8 text to NFC through ICU. It falls back to the input converted to UTF-16 and
 * back when the normalizer is unavailable or fails; the ordering compares the composed forms byte
 * by byte.
 */
#include "platform/foundation/TextOrdering.h"

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace platform {

std::string canonicallyComposed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (U_FAILURE(status) || !nfc) {
    std::string same;
    // toUTF8String returns its argument, so this returns the filled string.
    return source.toUTF8String(same);
  }
  const icu::UnicodeString composed = nfc->normalize(source, status);
  std::string result;
  (U_FAILURE(status) ? source : composed).toUTF8String(result);
  return result;
}

// UTF-8 byte order is code-point order.
bool textOrderedBefore(std::string_view a, std::string_view b) { return canonicallyComposed(a) < canonicallyComposed(b); }

}  // namespace platform
