#pragma once
// Handles that stop running requests.

#include <memory>

#include "platform/graphql/RequestChain.h"

namespace plexa {

class Cancellable {
public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
};

// The handle of a GraphQL fetch or perform.
class CancellableGraphQLRequest final : public Cancellable {
public:
    explicit CancellableGraphQLRequest(std::shared_ptr<platform::graphql::Cancellable> request = nullptr)
        : request(std::move(request))
    {
    }
    void cancel() override
    {
        if (request) request->cancel();
    }

    std::shared_ptr<platform::graphql::Cancellable> request;
};

// For operations that finish without starting a request.
class EmptyCancellable final : public Cancellable {
public:
    void cancel() override {}
};

} // namespace plexa
