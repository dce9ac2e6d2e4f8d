/*
 * Validates optional text values for form fields. NumericRule accepts text the platform number
 * formatter can parse, and PatternRule accepts text matched by a regular expression chosen through
 * PatternType. PatternType is a variant whose alternatives map, through the PatternText visitor,
 * to either a caller's own pattern or one of three fixed patterns. A PatternRule compiles its
 * expression once in the constructor and keeps it behind a shared pointer, and validate only reads
 * it.
 */
#include "tindra/Rules.h"

#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/foundation/SystemLog.h"

namespace tindra {

namespace {

// The fixed patterns, byte for byte.
constexpr const char* kEmailPattern = R"re(^[_A-Za-z0-9-+]+(\.[_A-Za-z0-9-+]+)*@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*(\.[A-Za-z]{2,})$)re";
constexpr const char* kUrlPattern = R"re(((https|http)://)((\w|-)+)(([.]|[/])((\w|-)+))+([/?#]\S*)?)re";
constexpr const char* kPhonePattern =
    R"re(((?:\+|00)[17](?: |\-)?|(?:\+|00)[1-9]\d{0,2}(?: |\-)?|(?:\+|00)1\-\d{3}(?: |\-)?)?(0\d|\([0-9]{3}\)|[1-9]{0,3})(?:((?: |\-)[0-9]{2}){4}|((?:[0-9]{2}){4})|((?: |\-)[0-9]{3}(?: |\-)[0-9]{4})|([0-9]{7})))re";

struct PatternText {
  std::string operator()(const PatternType::custom& value) const { return value.pattern; }
  std::string operator()(PatternType::email) const { return kEmailPattern; }
  std::string operator()(PatternType::url) const { return kUrlPattern; }
  std::string operator()(PatternType::phone) const { return kPhonePattern; }
};

}  // namespace

std::optional<ValidationError> NumericRule::validate(const std::optional<std::string>& value) const {
  // Absent and empty text are treated alike: no error when the rule allows empty, otherwise the
  // rule's message.
  if (!value || value->empty()) return allowsEmpty_ ? std::nullopt : std::optional(ValidationError(message_));
  if (platform::NumberFormatter().number(*value)) return std::nullopt;
  return ValidationError(message_);
}

std::string PatternType::regularExpression() const { return std::visit(PatternText{}, kind); }

PatternRule::PatternRule(PatternType of, std::string withMessage, bool allowsEmpty)
    : type_(std::move(of)), message_(std::move(withMessage)), allowsEmpty_(allowsEmpty) {
  auto compiled = platform::RegularExpression::make(type_.regularExpression());
  if (compiled) {
    expression_ = std::make_shared<const platform::RegularExpression>(std::move(*compiled));
  } else {
    // No expression is stored on this path, so validate later fails every non-empty value with the
    // message.
    platform::SystemLog::error("Pattern rule \"" + message_ + "\" has an invalid pattern: " + compiled.error() + ".");
  }
}

std::optional<ValidationError> PatternRule::validate(const std::optional<std::string>& value) const {
  if (!value || value->empty()) return allowsEmpty_ ? std::nullopt : std::optional(ValidationError(message_));
  if (expression_ && expression_->matches(*value)) return std::nullopt;
  return ValidationError(message_);
}

}  // namespace tindra
