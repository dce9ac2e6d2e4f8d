#pragma once
// The form service over the platform's "tindra" service, the location
// service (the place sent with a submission) and the local database (drafts).

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/store/FetchRequest.h"
#include "services/common/ServerError.h"
#include "services/form/FormService.h"

namespace plexa {

class Networking;
class LocationService;
class DataService;

// A request's answer keeps the service alive when a shared pointer owns it.
class FormServiceImpl : public FormService, public std::enable_shared_from_this<FormServiceImpl> {
public:
    FormServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<LocationService> locationService,
                    std::shared_ptr<DataService> dataService);

    std::shared_ptr<Cancellable> getAllFormTemplates(const std::optional<std::string>& workspace, const Page& page,
                                                     Completion<Pagined<FormTemplateDetails>> completion) override;
    std::shared_ptr<Cancellable> getAllFormDatas(const std::optional<FormAPI::FormDataQuery>& query, const Tenant& tenant,
                                                 Completion<Pagined<FormDataDetails>> completion) override;
    std::shared_ptr<Cancellable> resolvedFormTemplate(const std::string& formTemplateId, const std::string& thingId,
                                                      const Tenant& tenant,
                                                      Completion<std::shared_ptr<tindra::Form>> completion) override;
    std::shared_ptr<Cancellable> getFormData(const std::string& id, const Tenant& tenant,
                                             const std::optional<std::string>& reportName,
                                             Completion<FormData> completion) override;
    void submitFormData(const std::shared_ptr<tindra::Form>& form, const std::string& formTemplateId,
                        const std::optional<std::string>& tenant, const std::string& thingId,
                        Completion<void> completion) override;

    // The draft of the template and thing saved last by the signed-in user
    // (or, with nobody signed in, saved anonymously); none when there is no
    // such draft. Drafts that cannot be read fail with localStoreError, never
    // read as none.
    virtual std::expected<std::shared_ptr<FormDraft>, ServerError> lastDraft(const std::string& formTemplateId,
                                                                             const std::string& thingId);

    std::shared_ptr<FormDraft> saveDraft(const tindra::Form& form, const std::string& formTemplateId,
                                         const std::string& thingId) override;
    void deleteDrafts(const tindra::Form& form, const std::string& formTemplateId, const std::string& thingId) override;

    const std::shared_ptr<Networking>& networking() const { return networking_; }
    const std::shared_ptr<LocationService>& locationService() const { return locationService_; }
    const std::shared_ptr<DataService>& dataService() const { return dataService_; }

private:
    // What a draft is kept under: its template, its thing and the id of the
    // user signed in when the key was taken (none when nobody, or a user
    // without id, was).
    struct DraftKey {
        std::string formTemplateId;
        std::string thingId;
        std::optional<std::string> userId;
    };
    static DraftKey draftKey(const std::string& formTemplateId, const std::string& thingId);
    // The drafts of the key.
    static platform::FetchRequest draftFetchRequest(const DraftKey& key);
    static platform::FetchRequest draftFetchRequest(const std::string& formTemplateId, const std::string& thingId);
    void deleteDrafts(const tindra::Form& form, const DraftKey& key);

    const std::shared_ptr<Networking> networking_;
    const std::shared_ptr<LocationService> locationService_;
    const std::shared_ptr<DataService> dataService_;
};

} // namespace plexa
