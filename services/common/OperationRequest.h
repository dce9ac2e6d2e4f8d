#pragma once
// A generated operation as the GraphQL client takes it: its text and
// variables, the check of an answer against the `Data` view's selections,
// and the moves of its data into and out of the normalized store.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/graphql/GraphQLRequest.h"
#include "services/api/Operation.h"
#include "services/api/Selection.h"

namespace plexa {

// The records of `data` under its paths from `rootKey`: each object's record
// is keyed by its parent's key, ".", and the field's storage key (the field
// name, then its arguments as sorted JSON in parentheses); list items add
// ".<index>".
platform::graphql::RecordSet normalize(const graphql::SelectionList& selections, const nlohmann::json& data,
                                       const nlohmann::json& variables, const std::string& rootKey);
// The data of the selections read back from the store, or nothing when any
// selected field is missing there.
std::optional<nlohmann::json> denormalize(const graphql::SelectionList& selections,
                                          const platform::graphql::NormalizedStore& store,
                                          const nlohmann::json& variables, const std::string& rootKey);

template <GraphQLOperation O>
platform::graphql::OperationRequest operationRequest(const O& operation)
{
    platform::graphql::OperationRequest request;
    request.type = O::operationKind == OperationKind::query ? platform::graphql::OperationType::query
                                                            : platform::graphql::OperationType::mutation;
    request.operationName = operation.operationName();
    request.document = operation.fullDocument();
    auto variables = operation.variables();
    request.variables = variables ? variables->jsonValue() : nlohmann::json();
    request.validate = [](const nlohmann::json& data) -> std::expected<void, std::string> {
        auto valid = graphql::validate(O::Data::selectionList(), data);
        if (!valid) return std::unexpected(valid.error().description());
        return {};
    };
    request.normalize = [variables = request.variables](const nlohmann::json& data, const std::string& rootKey) {
        return normalize(O::Data::selectionList(), data, variables, rootKey);
    };
    request.denormalize = [variables = request.variables](const platform::graphql::NormalizedStore& store,
                                                          const std::string& rootKey) {
        return denormalize(O::Data::selectionList(), store, variables, rootKey);
    };
    return request;
}

} // namespace plexa
