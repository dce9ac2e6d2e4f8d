#pragma once
// The form service of the platform: form templates of a workspace, forms
// submitted for a thing (listed and searched page by page, or one opened
// read-only), a template resolved for a thing as an engine form with the
// user's last draft applied, and the submission of a filled form with its
// pictures and the current location. Drafts are kept in the local database.
// Every completion runs once, on the main queue.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "services/common/Cancellable.h"
#include "services/common/Page.h"
#include "services/common/ServerError.h"
#include "services/common/Service.h"
#include "services/common/User.h"

namespace tindra {
class Form;
}

namespace plexa {

namespace FormAPI {
class FormDataQuery;
}

class FormDraft;

// One form template in a list.
struct FormTemplateDetails {
    std::string id;
    std::string name;
};

// One row of the list of submitted forms.
struct FormDataDetails {
    std::string id;
    std::chrono::system_clock::time_point creationDate;
    // `id` is always "#no-id-available".
    FormTemplateDetails formTemplate;
    UserDetails user;
    // The text of the submitted component named "title".
    std::optional<std::string> title;
};

// One submitted form opened for reading.
struct FormData {
    std::string id;
    // The template as a preview form filled with the submitted values.
    std::shared_ptr<tindra::Form> form;
    // The form's report document; none without a link of the asked relation.
    std::optional<platform::URL> link;
};

class FormService {
public:
    template <class T>
    using Completion = std::function<void(std::expected<T, ServerError>)>;

    virtual ~FormService() = default;

    // 1. The templates of the workspace, in one page.
    virtual std::shared_ptr<Cancellable> getAllFormTemplates(const std::optional<std::string>& workspace, const Page& page,
                                                             Completion<Pagined<FormTemplateDetails>> completion) = 0;
    // 2. A page of submitted forms.
    virtual std::shared_ptr<Cancellable> getAllFormDatas(const std::optional<FormAPI::FormDataQuery>& query, const Tenant& tenant,
                                                         Completion<Pagined<FormDataDetails>> completion) = 0;
    // 3. The template resolved for the thing, as an editing form with the last
    // draft applied. When the drafts kept cannot be read it fails with the
    // local store's error, which carries the form without draft
    // (formWithoutDraft, UnreadableDraftError.h).
    virtual std::shared_ptr<Cancellable> resolvedFormTemplate(const std::string& formTemplateId, const std::string& thingId,
                                                              const Tenant& tenant,
                                                              Completion<std::shared_ptr<tindra::Form>> completion) = 0;
    // 4. A submitted form with its report link (relation `reportName`, else
    // the facade's default report name).
    virtual std::shared_ptr<Cancellable> getFormData(const std::string& id, const Tenant& tenant,
                                                     const std::optional<std::string>& reportName,
                                                     Completion<FormData> completion) = 0;
    // 5. Sends the form as one multipart mutation; on success the drafts of
    // the template, thing and user are deleted before the completion runs.
    // `tenant` none means the signed-in user's tenant.
    virtual void submitFormData(const std::shared_ptr<tindra::Form>& form, const std::string& formTemplateId,
                                const std::optional<std::string>& tenant, const std::string& thingId,
                                Completion<void> completion) = 0;
    // 6. Stores the form's values as a new draft; none when no draft could be
    // made or the database refused it (then nothing of it is kept).
    virtual std::shared_ptr<FormDraft> saveDraft(const tindra::Form& form, const std::string& formTemplateId,
                                                 const std::string& thingId) = 0;
    // 7. Removes the drafts of the template, thing and user and their pictures.
    virtual void deleteDrafts(const tindra::Form& form, const std::string& formTemplateId, const std::string& thingId) = 0;

    // The forms submitted for the thing, newest first; with labels, only
    // those of templates carrying one of them.
    std::shared_ptr<Cancellable> getFormDatas(const std::string& forThing, const std::optional<std::vector<std::string>>& withLabels,
                                              const Tenant& tenant, const Page& page,
                                              Completion<Pagined<FormDataDetails>> completion);
    // The same, restricted to templates whose name matches the pattern.
    std::shared_ptr<Cancellable> findFormDatas(const std::string& byNameLike, const std::string& forThing,
                                               const std::optional<std::vector<std::string>>& withLabels, const Tenant& tenant,
                                               const Page& page, Completion<Pagined<FormDataDetails>> completion);
};

} // namespace plexa
