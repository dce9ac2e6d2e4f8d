#pragma once
// A compiled regular expression in the Unicode dialect (ICU syntax: Unicode
// classes for \w, \d, \s, non-capturing groups, bounded repeats). Compile
// errors come back as values. Matching works on a copy of the text that
// lives for the whole match, and the matcher's backtracking stack is
// bounded: a text too long to backtrack through does not match rather than
// exhausting the thread's stack.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class RegularExpression {
 public:
  // The error names the failure and its position in the pattern.
  static std::expected<RegularExpression, std::string> make(std::string_view pattern);

  // True when the expression matches the whole UTF-8 text.
  bool matches(std::string_view text) const;
  // The text with every match replaced by `replacement`, taken literally
  // (no group references). The text unchanged when it cannot be matched.
  std::string stringByReplacingMatches(std::string_view text, std::string_view replacement) const;

  const std::string& pattern() const { return pattern_; }

 private:
  struct Impl;
  RegularExpression(std::string pattern, std::shared_ptr<const Impl> impl);

  std::string pattern_;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace platform
