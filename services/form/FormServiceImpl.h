#pragma once
// The form service over the platform's "tindra" service, the location
// service (the place sent with a submission) and the local database (drafts).

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/FetchRequest.h"
#include "services/common/ServerError.h"
#include "services/common/SignedInUser.h"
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

    // A form this service resolved is the work of the person signed in when
    // its template was asked for: its draft is read, stored, and deleted
    // once it is sent, for that person alone (another form, for whoever is
    // signed in when it is saved). When their session has ended here since
    // (another program signed in or out on the home, and this one followed;
    // or a sign-in or sign-out here), the form's answer, its draft and its
    // submission are refused (cancelled, carrying SessionChangedError):
    // nothing of it goes to the person signed in now.
    std::shared_ptr<FormDraft> saveDraft(const tindra::Form& form, const std::string& formTemplateId,
                                         const std::string& thingId) override;
    // Saves the draft as saveDraft does; why not when nothing was stored
    // (the session it was begun for ended, or the database refused it).
    std::expected<std::shared_ptr<FormDraft>, ServerError> keepDraft(const tindra::Form& form, const std::string& formTemplateId,
                                                                     const std::string& thingId);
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
    // The work a resolved form is: whose drafts it reads and stores (its
    // key's user) and the session it was begun in.
    struct Begun {
        std::optional<std::string> userId;
        SessionStamp session;
    };
    // What the form was begun as, when this service resolved it; none for
    // any other form.
    std::optional<Begun> begunAs(const tindra::Form& form) const;
    void remember(const std::shared_ptr<tindra::Form>& form, const Begun& begun);
    // The key of the form's drafts: its person's when it was resolved here,
    // else the person's signed in now.
    DraftKey draftKey(const tindra::Form& form, const std::string& formTemplateId, const std::string& thingId) const;
    std::expected<std::shared_ptr<FormDraft>, ServerError> lastDraft(const DraftKey& key);
    // The drafts of the key.
    static platform::FetchRequest draftFetchRequest(const DraftKey& key);
    void deleteDrafts(const tindra::Form& form, const DraftKey& key);

    const std::shared_ptr<Networking> networking_;
    const std::shared_ptr<LocationService> locationService_;
    const std::shared_ptr<DataService> dataService_;
    mutable std::mutex formsMutex_;
    std::vector<std::pair<std::weak_ptr<const tindra::Form>, Begun>> resolvedForms_;
};

} // namespace plexa
