/*
 * Compiles a pattern once with ICU, and copies share the compiled form through a shared_ptr to a
 * const Impl. Each call to matches or stringByReplacingMatches builds its own matcher over a
 * UTF-16 copy of the text, so calls on one shared pattern share no matcher state. Any failure in
 * converting, matching or replacing ends in a plain answer: false, or the text unchanged.
 */
#include "platform/foundation/RegularExpression.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <utility>

namespace platform {

namespace {

// Heap bytes the matcher may use to backtrack; beyond it the match fails.
constexpr int32_t kRegexBacktrackLimit = 8 * 1024 * 1024;

}  // namespace

struct RegularExpression::Impl {
  std::unique_ptr<icu::RegexPattern> compiled;
};

RegularExpression::RegularExpression(std::string pattern, std::shared_ptr<const Impl> impl)
    : pattern_(std::move(pattern)), impl_(std::move(impl)) {}

std::expected<RegularExpression, std::string> RegularExpression::make(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  // ICU indexes text with int32_t, so a longer pattern is refused before its size is cast.
  if (pattern.size() > static_cast<std::size_t>(INT32_MAX)) return std::unexpected(std::string("pattern too long"));
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
  auto impl = std::make_shared<Impl>();
  // Flags 0 ask for ICU's default matching. On failure, where.offset is the pattern position ICU
  // reports, and the error joins it to ICU's error name.
  impl->compiled.reset(icu::RegexPattern::compile(source, 0, where, status));
  if (U_FAILURE(status) || !impl->compiled)
    return std::unexpected(std::string(u_errorName(status)) + " at offset " + std::to_string(where.offset));
  return RegularExpression(std::string(pattern), std::move(impl));
}

bool RegularExpression::matches(std::string_view text) const {
  // A moved-from object has a null impl_ and matches nothing.
  if (!impl_ || !impl_->compiled) return false;
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;  // beyond what the matcher can index
  // The matcher refers to its input without copying it: `input` stays alive
  // until the matcher is gone.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->compiled->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return false;
  matcher->setStackLimit(kRegexBacktrackLimit, status);
  if (U_FAILURE(status)) return false;
  // matches() requires the whole input to match, not a part of it. Reaching the stack limit sets a
  // failure status, which turns the answer into false.
  const bool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

std::string RegularExpression::stringByReplacingMatches(std::string_view text, std::string_view replacement) const {
  if (!impl_ || !impl_->compiled) return std::string(text);
  if (text.size() > static_cast<std::size_t>(INT32_MAX) || replacement.size() > static_cast<std::size_t>(INT32_MAX))
    return std::string(text);
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->compiled->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return std::string(text);
  // ICU calls do nothing once status holds a failure, so a failed limit here makes replaceAll fail
  // and the text come back unchanged.
  matcher->setStackLimit(kRegexBacktrackLimit, status);
  // Escaped, so that "$" and backslashes in the replacement stay themselves.
  std::string escaped;
  for (const char c : replacement) {
    // Example: the replacement a$1\b becomes a\$1\\b, which replaceAll writes back as a$1\b.
    if (c == '$' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  const icu::UnicodeString literal = icu::UnicodeString::fromUTF8(icu::StringPiece(escaped.data(), static_cast<int32_t>(escaped.size())));
  const icu::UnicodeString replaced = matcher->replaceAll(literal, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  replaced.toUTF8String(out);
  return out;
}

}  // namespace platform
