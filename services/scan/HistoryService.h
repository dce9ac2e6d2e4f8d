#pragma once
// The scan history on the device: one record per resolved tag code (per
// user when unique by user), and the codes whose resolution failed. Every
// operation runs synchronously on the caller's thread. The listings fail,
// saying so, when the database cannot be read (never an empty list); the
// other operations report no error.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/common/ServerError.h"

namespace plexa {

class Scan;

class HistoryService {
public:
    virtual ~HistoryService() = default;

    // The records of the current user value, newest first, as scans.
    virtual std::expected<std::vector<std::shared_ptr<Scan>>, ServerError> scans() = 0;
    // Deletes the record of the scan's tag code with its thing copy.
    virtual void delete_(const Scan& scan) = 0;
    virtual void deleteAll() = 0;
    virtual std::shared_ptr<Scan> scan(const std::string& withVxcode) = 0;
    virtual std::shared_ptr<Scan> scanWithThingId(const std::string& thingId) = 0;
    // Inserts or updates the record of the scan's tag code; answers the scan
    // rebuilt from the stored record, or none when nothing could be stored.
    virtual std::shared_ptr<Scan> save(const Scan& scan) = 0;
    // Adds the code to the pending list, or renews its date.
    virtual void savePending(const std::string& scanWithVxcode) = 0;
    virtual void deletePending(const std::string& vxcode) = 0;
    virtual void deleteAllPending() = 0;
    // The pending codes, the most recently added first.
    virtual std::expected<std::vector<std::string>, ServerError> pendingVxcodes() = 0;
};

} // namespace plexa
