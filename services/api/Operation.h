#pragma once
// What the GraphQL client needs of a generated operation: its kind, the
// document and operation name, the full text to send (the document and the
// fragments it uses) and the variables, and the `Data` view of the answer.

#include <concepts>
#include <optional>
#include <string>

#include "services/api/InputMap.h"
#include "services/api/Selection.h"

namespace plexa {

enum class OperationKind { query, mutation };

template <class O>
concept GraphQLOperation = requires(const O& operation) {
    { O::operationKind } -> std::convertible_to<OperationKind>;
    { operation.documentText() } -> std::convertible_to<std::string>;
    { operation.operationName() } -> std::convertible_to<std::string>;
    { operation.fullDocument() } -> std::convertible_to<std::string>;
    { operation.variables() } -> std::convertible_to<std::optional<InputMap>>;
    { O::Data::selectionList() } -> std::convertible_to<graphql::SelectionList>;
};

} // namespace plexa
