#pragma once
// What a listing of the device's database fails with when the database, or
// the table the listing reads, cannot be read: wrapped in
// ServerError::unknown, as screens show the services' errors. A listing never
// reads such a failure as an empty list.

#include <memory>
#include <string>

#include "services/common/Error.h"
#include "services/common/ServerError.h"

namespace plexa {

class LocalStoreError : public Error {
public:
    // `what`: the things listed, for example "scan history".
    explicit LocalStoreError(std::string what) : what_(std::move(what)) {}
    std::string description() const override { return "the " + what_ + " kept on this device cannot be read"; }

private:
    std::string what_;
};

inline ServerError localStoreError(std::string what)
{
    return ServerError::unknown(std::make_shared<LocalStoreError>(std::move(what)));
}

} // namespace plexa
