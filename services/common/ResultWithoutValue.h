#pragma once
// For requests whose answer the caller does not need: success without a
// value, or the request's error.

#include <expected>
#include <functional>

namespace plexa {

template <class Error, class Data>
void completeWithoutValueOrError(const std::function<void(std::expected<void, Error>)>& completion,
                                 const std::expected<Data, Error>& result)
{
    if (!completion) return;
    if (!result) return completion(std::unexpected(result.error()));
    completion({});
}

} // namespace plexa
