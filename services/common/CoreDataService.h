#pragma once
// The local database "Model.sqlite" in the documents folder, over the
// platform object store. The private context is the root that writes to the
// file; the main context is its child. Both, the model and the file are made
// on first use and kept for the life of the service.
//
// Entities and attributes (their names are the stored contract of the file):
//   FormDraft      formTemplateId, thingId, userId
//   FormDraftData  key, stringValue, stringArrayValue (array of texts),
//                  boolValue, intValue, floatValue, formDraft
//   History        bindings, quorbExternalId, quorbUrl, coverDesignMd5,
//                  coverDesignUrl, coverSources, coverTemplateMd5,
//                  coverTemplateUrl, id, vxCode, userId, error, createdDate,
//                  updatedDate
//   HistoryPending vxcode, userId, date
//   HistoryThing   attributes, id, name, image, workspaceId, scan
// A to-one relationship is a column named after it holding the related
// record's object id (FormDraftData.formDraft, HistoryThing.scan); its
// inverse (FormDraft.datas, History.thing) is the fetch of the records that
// point at it.
//
// The lock shared by the programs on the database is the file
// "Model.sqlite.lock" beside it.

#include <filesystem>
#include <mutex>

#include "platform/store/ObjectModel.h"
#include "services/common/DataService.h"

namespace plexa {

class CoreDataService final : public DataService {
public:
    CoreDataService();
    // A database at another place than the documents folder.
    explicit CoreDataService(std::filesystem::path storeURL);

    static std::shared_ptr<const platform::ManagedObjectModel> managedObjectModel();
    static std::filesystem::path defaultStoreURL();

    const std::string modelName = "Model";

    std::shared_ptr<Context> privateContext() override;
    std::shared_ptr<Context> mainContext();
    using DataService::create;
    std::shared_ptr<Object> create(std::string_view entityName) override;
    std::shared_ptr<Object> create(std::string_view entityName, Context& in) override;
    void save(const std::shared_ptr<Object>& object) override;
    void save(Context& context) override;
    using DataService::fetch;
    std::optional<Objects> fetch(const platform::FetchRequest& request) override;
    std::optional<Objects> fetch(const platform::FetchRequest& request, Context& in) override;
    void delete_(const std::shared_ptr<Object>& object) override;
    void deleteAll(const platform::FetchRequest& request) override;
    std::expected<platform::FileLock, std::string> lockAcrossPrograms() override;
    std::optional<std::string> unusableReason() override;

private:
    void makeStack();

    std::filesystem::path storeURL_;
    std::once_flag stackOnce_;
    std::shared_ptr<Context> privateContext_;
    std::shared_ptr<Context> mainContext_;
    std::optional<std::string> unusableReason_;
};

} // namespace plexa
