#pragma once
// The callbacks of the queue's passes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "requestqueue/DosselError.h"
#include "requestqueue/Request.h"

namespace dossel {

// Requests reported so far and requests found by the pass.
using ProgressBlock = std::function<void(int done, int total)>;
// One stored request was sent and answered with an acceptable status.
using ResponseBlock =
    std::function<void(const std::string& tag, const std::optional<Data>& data, const std::shared_ptr<Request>& request)>;
// One stored request failed or expired. The request is none for a record that
// cannot be rebuilt. An empty tag with no request: the pass sent nothing,
// another sender having the stored requests.
using ErrorBlock =
    std::function<void(const std::string& tag, const DosselError& error, const std::shared_ptr<Request>& request)>;
// Applied to each replayed request just before it is sent; gives the request
// to send.
using PrepareRequestBlock = std::function<std::shared_ptr<Request>(const std::string& tag, std::shared_ptr<Request> request)>;

}  // namespace dossel
