#pragma once
// Validation rules. A rule tests an optional value and answers none (the
// value passes) or an error carrying the rule's message. `AnyRule` keeps
// any rule of one value type behind one type. Rules hold no state that
// validation changes.

#include "tindra/ValidationError.h"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform {
class RegularExpression;
}

namespace tindra {

template <class R>
concept Rule = std::equality_comparable<typename R::ValueType> &&
               requires(const R& rule, const std::optional<typename R::ValueType>& value) {
                 { rule.validate(value) } -> std::same_as<std::optional<ValidationError>>;
               };

template <std::equality_comparable Value>
class AnyRule {
 public:
  using ValueType = Value;
  using Validator = std::function<std::optional<ValidationError>(const std::optional<Value>&)>;

  template <Rule R>
    requires(std::same_as<typename R::ValueType, Value> && !std::same_as<std::remove_cvref_t<R>, AnyRule>)
  AnyRule(R rule)  // NOLINT: wrapping is the point
      : validator_([held = std::make_shared<const R>(std::move(rule))](const std::optional<Value>& value) {
          return held->validate(value);
        }) {}

  std::optional<ValidationError> validate(const std::optional<Value>& value) const { return validator_(value); }
  const Validator& validator() const { return validator_; }

 private:
  Validator validator_;
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
}  // namespace detail

// Fails for no value, then for empty text, then for false, then for an
// empty list; any other value passes.
template <std::equality_comparable T>
class RequiredRule {
 public:
  using ValueType = T;
  explicit RequiredRule(std::string withMessage) : message_(std::move(withMessage)) {}

  std::optional<ValidationError> validate(const std::optional<T>& value) const {
    if (!value) return ValidationError(message_);
    if constexpr (std::same_as<T, std::string>) {
      if (value->empty()) return ValidationError(message_);
    } else if constexpr (std::same_as<T, bool>) {
      if (!*value) return ValidationError(message_);
    } else if constexpr (detail::IsVector<T>::value) {
      if (value->empty()) return ValidationError(message_);
    }
    return std::nullopt;
  }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// No value passes; a value passes when min <= value <= max.
template <std::totally_ordered T>
class RangeRule {
 public:
  using ValueType = T;
  RangeRule(std::string withMessage, T min, T max) : message_(std::move(withMessage)), min_(std::move(min)), max_(std::move(max)) {}

  std::optional<ValidationError> validate(const std::optional<T>& value) const {
    if (!value || (min_ <= *value && *value <= max_)) return std::nullopt;
    return ValidationError(message_);
  }
  const std::string& message() const { return message_; }
  const T& min() const { return min_; }
  const T& max() const { return max_; }

 private:
  std::string message_;
  T min_;
  T max_;
};

// Text that the current locale's number parsing reads whole.
class NumericRule {
 public:
  using ValueType = std::string;
  NumericRule(std::string withMessage, bool allowsEmpty) : message_(std::move(withMessage)), allowsEmpty_(allowsEmpty) {}

  std::optional<ValidationError> validate(const std::optional<std::string>& value) const;
  const std::string& message() const { return message_; }
  bool allowsEmpty() const { return allowsEmpty_; }

 private:
  std::string message_;
  bool allowsEmpty_;
};

// Which expression a pattern rule matches the whole text against.
struct PatternType {
  struct custom {
    std::string pattern;
  };
  struct email {};
  struct url {};
  struct phone {};

  PatternType(custom value) : kind(std::move(value)) {}  // NOLINT: one of the cases
  PatternType(email value) : kind(value) {}              // NOLINT
  PatternType(url value) : kind(value) {}                // NOLINT
  PatternType(phone value) : kind(value) {}              // NOLINT

  // The expression's text: the carried pattern, or the fixed one.
  std::string regularExpression() const;

  std::variant<custom, email, url, phone> kind;
};

// Text matched whole against the pattern. A custom pattern that does not
// compile fails every value with the rule's message (and is logged once,
// when the rule is made).
class PatternRule {
 public:
  using ValueType = std::string;
  PatternRule(PatternType of, std::string withMessage, bool allowsEmpty);

  std::optional<ValidationError> validate(const std::optional<std::string>& value) const;
  const PatternType& type() const { return type_; }
  const std::string& message() const { return message_; }
  bool allowsEmpty() const { return allowsEmpty_; }

 private:
  PatternType type_;
  std::string message_;
  bool allowsEmpty_;
  std::shared_ptr<const platform::RegularExpression> expression_;  // none when it does not compile
};

}  // namespace tindra
