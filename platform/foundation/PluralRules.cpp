/*
 * Loads ICU's plural rules for one locale once, in the constructor, and asks them for a number's
 * category in select. Whenever no rules are at hand, the answer is "other".
 */
#include "platform/foundation/PluralRules.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace platform {

struct PluralRules::Impl {
  std::unique_ptr<icu::PluralRules> rules;
};

PluralRules::PluralRules(std::string_view localeIdentifier) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  const std::string identifier(localeIdentifier);
  impl_->rules.reset(icu::PluralRules::forLocale(icu::Locale(identifier.c_str()), status));
  // A failed lookup keeps no rules, so select answers "other" instead of using what ICU reported
  // as a failure.
  if (U_FAILURE(status)) impl_->rules.reset();
}

PluralRules::~PluralRules() = default;
PluralRules::PluralRules(PluralRules&&) noexcept = default;
PluralRules& PluralRules::operator=(PluralRules&&) noexcept = default;

std::string PluralRules::select(double number) const {
  // A moved-from object has a null impl_, and a failed constructor leaves no rules; both answer
  // "other".
  if (!impl_ || !impl_->rules) return "other";
  std::string category;
  impl_->rules->select(number).toUTF8String(category);
  return category.empty() ? std::string("other") : category;
}

}  // namespace platform
