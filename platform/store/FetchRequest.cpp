/*
 * Builds predicate trees. compare makes a leaf holding an attribute, an operator and a value, and
 * combine makes an AND or OR node with exactly two children, which the store walks into SQL.
 */
#include "platform/store/FetchRequest.h"

namespace platform {

Predicate Predicate::compare(std::string attribute, ComparisonOperator op, StoreValue value) {
  Predicate predicate;
  predicate.attribute_ = std::move(attribute);
  predicate.op_ = op;
  predicate.value_ = std::move(value);
  return predicate;
}

Predicate Predicate::combine(Kind kind, Predicate lhs, Predicate rhs) {
  Predicate predicate;
  predicate.kind_ = kind;
  predicate.subpredicates_.push_back(std::move(lhs));
  predicate.subpredicates_.push_back(std::move(rhs));
  return predicate;
}

}  // namespace platform
