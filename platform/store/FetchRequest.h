#pragma once
// What to fetch from the object store: an entity, an optional predicate over
// its attributes, an order and a limit. Predicates name attributes and carry
// values; the store turns them into SQL whose names come only from the model
// and whose values are all bound parameters.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/StoreValue.h"

namespace platform {

enum class ComparisonOperator { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual };

class Predicate {
 public:
  // `attribute op value`. Comparing for equality with no value matches rows
  // where the attribute has none; for inequality, rows where it has one.
  static Predicate compare(std::string attribute, ComparisonOperator op, StoreValue value);
  static Predicate equal(std::string attribute, StoreValue value) {
    return compare(std::move(attribute), ComparisonOperator::equal, std::move(value));
  }

  friend Predicate operator&&(Predicate lhs, Predicate rhs) { return combine(Kind::conjunction, std::move(lhs), std::move(rhs)); }
  friend Predicate operator||(Predicate lhs, Predicate rhs) { return combine(Kind::disjunction, std::move(lhs), std::move(rhs)); }

  enum class Kind { comparison, conjunction, disjunction };
  Kind kind() const { return kind_; }
  const std::string& attribute() const { return attribute_; }
  ComparisonOperator comparisonOperator() const { return op_; }
  const StoreValue& value() const { return value_; }
  const std::vector<Predicate>& subpredicates() const { return subpredicates_; }

 private:
  static Predicate combine(Kind kind, Predicate lhs, Predicate rhs);

  Kind kind_ = Kind::comparison;
  std::string attribute_;
  ComparisonOperator op_ = ComparisonOperator::equal;
  StoreValue value_;
  std::vector<Predicate> subpredicates_;
};

struct SortDescriptor {
  SortDescriptor(std::string attribute, bool ascending = true) : attribute(std::move(attribute)), ascending(ascending) {}

  std::string attribute;
  bool ascending = true;
};

struct FetchRequest {
  explicit FetchRequest(std::string entityName, std::optional<Predicate> predicate = std::nullopt,
                        std::vector<SortDescriptor> sortDescriptors = {}, std::optional<std::size_t> fetchLimit = std::nullopt)
      : entityName(std::move(entityName)),
        predicate(std::move(predicate)),
        sortDescriptors(std::move(sortDescriptors)),
        fetchLimit(fetchLimit) {}

  std::string entityName;
  std::optional<Predicate> predicate;
  std::vector<SortDescriptor> sortDescriptors;  // none: the store's order
  std::optional<std::size_t> fetchLimit;
};

}  // namespace platform
