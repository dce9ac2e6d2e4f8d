#pragma once
// What a listing of the device's database fails with when the database, or
// the table the listing reads, cannot be read: wrapped in
// ServerError::unknown, as screens show the services' errors. A listing never
// reads such a failure as an empty list. Why the database cannot be used,
// when known, comes with it apart from the description screens show.

#include <memory>
#include <optional>
#include <string>

#include "services/common/Error.h"
#include "services/common/ServerError.h"

namespace plexa {

class LocalStoreError : public Error {
public:
    // `what`: the things listed, for example "scan history"; `reason`: why
    // the database cannot be used (DataService::unusableReason), when known.
    explicit LocalStoreError(std::string what, std::optional<std::string> reason = std::nullopt)
        : what_(std::move(what)), reason_(std::move(reason))
    {
    }
    std::string description() const override { return "the " + what_ + " kept on this device cannot be read"; }
    const std::optional<std::string>& reason() const { return reason_; }

private:
    std::string what_;
    std::optional<std::string> reason_;
};

inline ServerError localStoreError(std::string what, std::optional<std::string> reason = std::nullopt)
{
    return ServerError::unknown(std::make_shared<LocalStoreError>(std::move(what), std::move(reason)));
}

} // namespace plexa
