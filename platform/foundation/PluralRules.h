#pragma once
// The plural category ("zero", "one", "two", "few", "many", "other") of a
// number in a language, by the Unicode plural rules.

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class PluralRules {
 public:
  // Rules of `localeIdentifier` ("en", "fr_FR", "ru"...); an unknown one
  // falls back to the root rules, which answer "other".
  explicit PluralRules(std::string_view localeIdentifier);
  ~PluralRules();
  PluralRules(PluralRules&&) noexcept;
  PluralRules& operator=(PluralRules&&) noexcept;

  std::string select(double number) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
