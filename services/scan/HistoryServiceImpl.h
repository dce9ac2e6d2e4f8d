#pragma once
// The scan history over the local database's "History", "HistoryThing" and
// "HistoryPending" entities. When unique by user, every query carries the
// signed-in user's id, or no value when nobody is signed in (matching the
// records saved without a user).

#include <cstdint>
#include <optional>

#include "platform/store/FetchRequest.h"
#include "services/scan/HistoryService.h"

namespace platform {
class ManagedObject;
class ManagedObjectContext;
}

namespace plexa {

class DataService;
class History;

class HistoryServiceImpl final : public HistoryService {
public:
    // `name` is the histories folder name the facade gives; nothing is kept there.
    HistoryServiceImpl(std::string name, bool isUniqueByUser, std::shared_ptr<DataService> dataService);

    bool isUniqueByUser() const { return isUniqueByUser_; }
    const std::shared_ptr<DataService>& dataService() const { return dataService_; }

    std::expected<std::vector<std::shared_ptr<Scan>>, ServerError> scans() override;
    void delete_(const Scan& scan) override;
    void deleteAll() override;
    std::shared_ptr<Scan> scan(const std::string& withVxcode) override;
    std::shared_ptr<Scan> scanWithThingId(const std::string& thingId) override;
    std::shared_ptr<Scan> save(const Scan& scan) override;
    void savePending(const std::string& scanWithVxcode) override;
    void deletePending(const std::string& vxcode) override;
    void deleteAllPending() override;
    std::expected<std::vector<std::string>, ServerError> pendingVxcodes() override;

private:
    // `attribute = value`, with `userId = <user value>` when unique by user.
    std::optional<platform::Predicate> predicate(std::optional<platform::Predicate> lookup) const;
    // The newest "History" record matching, from `context` or the private context.
    std::shared_ptr<History> record(const std::optional<platform::Predicate>& lookup,
                                    platform::ManagedObjectContext* context,
                                    const std::vector<std::int64_t>* objectIDs = nullptr);
    std::shared_ptr<History> recordByCode(const std::string& vxcode, platform::ManagedObjectContext* context);
    std::shared_ptr<platform::ManagedObject> pending(const std::string& vxcode);

    bool isUniqueByUser_;
    std::shared_ptr<DataService> dataService_;
};

} // namespace plexa
