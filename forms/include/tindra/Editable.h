#pragma once
// Components that hold a value the user can change. `Editable<Value>` is the
// interface, `BaseEditable<Value>` its base class: an optional value with a
// default fixed at construction, an `editable` flag and ordered rules.
//
// Every change of the value, through setValue() or modifyValue(), stores it
// and then calls blockOnChange; the value given at construction calls
// nothing.

#include "tindra/Component.h"
#include "tindra/Rules.h"
#include "tindra/ValueDescription.h"

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tindra {

template <std::equality_comparable V>
class Editable : public virtual Component {
 public:
  using Value = V;

  virtual const std::vector<AnyRule<V>>& rules() const = 0;
  // In place.
  virtual std::vector<AnyRule<V>>& rules() = 0;
  virtual void setRules(std::vector<AnyRule<V>> rules) = 0;
  virtual bool editable() const = 0;
  virtual void setEditable(bool editable) = 0;
  virtual const std::optional<V>& defaultValue() const = 0;
  virtual const std::optional<V>& value() const = 0;
  virtual void setValue(std::optional<V> value) = 0;
  // One in-place change: `change` edits the value, then blockOnChange runs once.
  virtual void modifyValue(const std::function<void(std::optional<V>&)>& change) = 0;

  // Whether the value must not appear in the trace (a password).
  virtual bool hasSecretValue() const { return false; }
  // The value as the trace writes it; a secret value is hidden.
  std::string tracedValue() const {
    return hasSecretValue() && value() ? std::string("Optional(<secure>)") : optionalDescription(value());
  }

  // add(_:): any rule over this value type, kept in an AnyRule.
  template <Rule R>
    requires std::same_as<typename R::ValueType, V>
  void add(R rule) {
    rules().push_back(AnyRule<V>(std::move(rule)));
  }
  void removeAllRules() { rules().clear(); }
};

// The parts of validation and reset that do not depend on the value type.
namespace detail {
void traceValue(const std::string& label, const std::string& description);
// onValidationChange() then setup() on the component's cell, if any.
void cellAfterValidation(const Component& component);
// reset() then setup() on the component's cell, if any.
void cellAfterReset(const Component& component);
}  // namespace detail

template <std::equality_comparable V>
class BaseEditable : public BaseComponent, public Editable<V> {
 public:
  // init(withLabel:)
  explicit BaseEditable(std::string label) : BaseComponent(std::move(label)) {}
  // init(withLabel:andDefaultValue:)
  BaseEditable(std::string label, std::optional<V> defaultValue)
      : BaseComponent(std::move(label)), defaultValue_(defaultValue), value_(std::move(defaultValue)) {}

  const std::vector<AnyRule<V>>& rules() const override { return rules_; }
  std::vector<AnyRule<V>>& rules() override { return rules_; }
  void setRules(std::vector<AnyRule<V>> rules) override { rules_ = std::move(rules); }
  bool editable() const override { return editable_; }
  void setEditable(bool editable) override { editable_ = editable; }
  const std::optional<V>& defaultValue() const override { return defaultValue_; }
  const std::optional<V>& value() const override { return value_; }
  void setValue(std::optional<V> value) override {
    value_ = std::move(value);
    callComponentCallback(blockOnChange());
  }
  void modifyValue(const std::function<void(std::optional<V>&)>& change) override {
    if (change) change(value_);
    callComponentCallback(blockOnChange());
  }

  // Traces the value, runs every rule in order, keeps their errors, tells
  // the cell, calls blockOnValidationChanged and returns the errors.
  std::vector<ValidationError> validate() override {
    detail::traceValue(label(), this->tracedValue());
    std::vector<ValidationError> errors;
    for (const auto& rule : rules_)
      if (auto error = rule.validate(value_)) errors.push_back(std::move(*error));
    setValidationErrors(std::move(errors));
    detail::cellAfterValidation(*this);
    callComponentCallback(blockOnValidationChanged());
    return validationErrors();
  }

  // Back to the default through the setter (blockOnChange runs), then the cell.
  void reset() override {
    setValue(defaultValue_);
    detail::cellAfterReset(*this);
  }

  bool hasChanges() const override { return value_ != defaultValue_; }
  // Computed from the value: assigning has no effect.
  void setHasChanges(bool) override {}

 private:
  std::vector<AnyRule<V>> rules_;
  bool editable_ = true;
  std::optional<V> defaultValue_;
  std::optional<V> value_;
};

}  // namespace tindra
