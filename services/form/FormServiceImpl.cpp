#include "services/form/FormServiceImpl.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Sandbox.h"
#include "services/api/FormAPI.h"
#include "services/api/ResultMap.h"
#include "services/auth/SessionErrors.h"
#include "services/common/DataService.h"
#include "services/common/LocalStoreError.h"
#include "services/common/Log.h"
#include "services/common/MultipartData.h"
#include "services/common/Networking.h"
#include "services/common/Plexa.h"
#include "services/common/User.h"
#include "services/form/FormConversion.h"
#include "services/form/FormDraft.h"
#include "services/form/FormValues.h"
#include "services/form/UnreadableDraftError.h"
#include "services/location/LocationService.h"
#include "tindra/Form.h"
#include "tindra/PictureComponents.h"
#include "tindra/SignatureComponent.h"

namespace plexa {

namespace {


ServerError malformed(const DecodingError& error)
{
    return ServerError::deserialization(std::make_shared<DecodingError>(error));
}

ServerError withStatus(ServerError::ServerErrorStatus status) { return ServerError(status); }

// One submitted form's row; a field the schema declares non-null that is
// missing makes the answer malformed.
std::expected<FormDataDetails, DecodingError> detailsOf(const FormAPI::GetAllFormDatasQuery::Data::FormData::Item& item)
{
    auto id = item.id();
    if (!id) return std::unexpected(id.error());
    const auto creationDate = item.creationDate();
    if (!creationDate) return std::unexpected(creationDate.error());
    const auto formTemplate = item.formTemplate();
    if (!formTemplate) return std::unexpected(formTemplate.error());
    auto templateName = formTemplate->name();
    if (!templateName) return std::unexpected(templateName.error());
    const auto user = item.user();
    if (!user) return std::unexpected(user.error());
    const auto node = user->node();
    if (!node) return std::unexpected(node.error());
    const auto data = item.data();
    if (!data) return std::unexpected(data.error());
    std::optional<std::string> title;
    for (const auto& datum : *data) {
        const auto name = datum.name();
        if (!name) return std::unexpected(name.error());
        if (*name == "title") {
            title = datum.stringValue();
            break;
        }
    }
    // The template's id is not read: rows carry a fixed text instead.
    return FormDataDetails{std::move(*id), *creationDate, FormTemplateDetails{"#no-id-available", std::move(*templateName)},
                           UserDetails{node->firstName(), node->lastName()}, std::move(title)};
}

// The non-null fields of a template that a form is built from.
std::optional<DecodingError> missingTemplateField(const FormAPI::FormTemplateFragment& formTemplate)
{
    if (const auto title = formTemplate.title(); !title) return title.error();
    if (const auto components = formTemplate.components(); !components) return components.error();
    return std::nullopt;
}

void removeFiles(const std::vector<std::filesystem::path>& files)
{
    for (const auto& file : files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

// Why an answer does not confirm the submission: it must name the form data
// the platform made. A missing or null record is emptyResponse, a record of
// another type deserialization.
ServerError unconfirmedRecord(const ResultView& holder, const std::string& key, const DecodingError& error)
{
    const auto& fields = holder.resultFields();
    const auto found = fields.is_object() ? fields.find(key) : fields.end();
    if (found == fields.end() || found->is_null()) return withStatus(ServerError::ServerErrorStatus::emptyResponse);
    return malformed(error);
}

std::optional<ServerError> unconfirmedSubmission(const nlohmann::json& body)
{
    using Data = FormAPI::SubmitFormDataMutation::Data;
    const auto data = body.is_object() ? body.find("data") : body.end();
    if (data == body.end() || data->is_null()) return withStatus(ServerError::ServerErrorStatus::emptyResponse);
    if (!data->is_object()) return malformed(DecodingError::typeMismatch("data", "object"));
    const Data answer{ResultMap(*data)};
    const auto submitted = answer.submitFormData();
    if (!submitted) return unconfirmedRecord(answer, "submitFormData", submitted.error());
    const auto formData = submitted->formData();
    if (!formData) return unconfirmedRecord(*submitted, "formData", formData.error());
    const auto id = formData->id();
    if (!id) return unconfirmedRecord(*formData, "id", id.error());
    if (id->empty()) return withStatus(ServerError::ServerErrorStatus::emptyResponse);
    return std::nullopt;
}

// What a draft keeps of one value: every attribute set, defaults where the
// value has none.
void storeDraftValue(FormDraftData& stored, const FormAPI::ComponentDataInput& value)
{
    stored.setKey(value.name().value_or(std::string()));
    stored.setStringValue(value.stringValue().value());
    stored.setStringArrayValue(value.stringArrayValue().value().value_or(std::vector<std::string>{}));
    stored.setBoolValue(value.boolValue().value().value_or(false));
    stored.setIntValue(value.intValue().value().value_or(0));
    stored.setFloatValue(value.floatValue().value().value_or(0));
}

// The attachment a file of the attachments folder belongs to: "<name>jpg"
// is its picture, "<name>jpg.XXXXXX" a picture whose writing was cut short.
// None for any other file.
struct AttachmentFileName {
    std::string name;
    bool complete;
};
std::optional<AttachmentFileName> attachmentFileName(std::string_view fileName)
{
    constexpr std::size_t nameLength = 36; // an upper-case UUID text
    if (fileName.size() < nameLength) return std::nullopt;
    const auto name = fileName.substr(0, nameLength);
    const auto rest = fileName.substr(nameLength);
    if (!isAttachmentName(name)) return std::nullopt;
    if (rest == "jpg") return AttachmentFileName{std::string(name), true};
    if (rest.starts_with("jpg.")) return AttachmentFileName{std::string(name), false};
    return std::nullopt;
}

// Writes the pictures of a draft into the attachments folder; the files
// written, or none when one of them (or the folder) could not be written, in
// which case none of them is left.
std::optional<std::vector<std::filesystem::path>> writeDraftPictures(const std::vector<std::shared_ptr<MultipartData>>& attachments)
{
    std::vector<std::filesystem::path> written;
    if (attachments.empty()) return written;
    const auto folder = attachmentsDirectory();
    if (const auto failed = platform::Sandbox::createPrivateFolders(folder)) {
        Log("Draft picture not saved: cannot create " + folder.string() + ": " + failed.message(), LogLevel::error);
        return std::nullopt;
    }
    for (const auto& attachment : attachments) {
        const auto& bytes = attachment->data();
        const auto file = attachmentFile(attachment->name());
        const auto done = platform::writeFileAtomically(
            file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (!done) {
            Log("Draft picture not saved: " + done.error(), LogLevel::error);
            removeFiles(written);
            return std::nullopt;
        }
        written.push_back(file);
    }
    return written;
}

// Removes what a draft save cut short left behind: its draft row and the
// pictures that no draft names. Called with the database's lock held, so no
// other save is midway.
void removeDraftLeftovers(DataService& dataService)
{
    // Rows of drafts whose save ended before their values were stored: only
    // that save leaves a draft without template.
    dataService.deleteAll(platform::FetchRequest(std::string(FormDraft::entityName),
                                                   platform::Predicate::equal("formTemplateId", platform::StoreValue())));
    // Pictures no draft names: written by a save that ended before its draft
    // was stored, half written, or left by a deletion of drafts that ended
    // between their rows and their pictures. Without the names nothing is
    // removed.
    const auto values = dataService.fetch<FormDraftData>(FormDraftData::fetchRequest());
    if (!values) return;
    std::set<std::string, std::less<>> named;
    for (const auto& value : *values) {
        for (auto& name : value->stringArrayValue().value_or(std::vector<std::string>{})) named.insert(std::move(name));
        if (auto name = value->stringValue()) named.insert(std::move(*name));
    }
    std::error_code error;
    std::vector<std::filesystem::path> unnamed;
    for (std::filesystem::directory_iterator entry(attachmentsDirectory(), error), end; !error && entry != end;
         entry.increment(error)) {
        const auto file = attachmentFileName(entry->path().filename().string());
        if (file && (!file->complete || !named.contains(file->name))) unnamed.push_back(entry->path());
    }
    removeFiles(unnamed);
}

// The attachment names a draft value holds for its component: none for
// components without pictures.
std::vector<std::string> attachmentNames(const tindra::Component& component, const FormDraftData& value)
{
    if (dynamic_cast<const tindra::MultipleImagePickerComponent*>(&component))
        return value.stringArrayValue().value_or(std::vector<std::string>{});
    if (dynamic_cast<const tindra::SignatureComponent*>(&component)) {
        if (auto name = value.stringValue()) return {std::move(*name)};
    }
    return {};
}

} // namespace

FormServiceImpl::FormServiceImpl(std::shared_ptr<Networking> networking, std::shared_ptr<LocationService> locationService,
                                 std::shared_ptr<DataService> dataService)
    : networking_(std::move(networking)), locationService_(std::move(locationService)), dataService_(std::move(dataService))
{
}

std::shared_ptr<Cancellable> FormServiceImpl::getAllFormTemplates(const std::optional<std::string>& workspace, const Page& page,
                                                                  Completion<Pagined<FormTemplateDetails>> completion)
{
    using Query = FormAPI::GetAllFormTemplatesQuery;
    return networking_->fetch<Query>(
        Service::Case::form, Tenant::Case::automatic, Query(workspace), platform::DispatchQueue::main(),
        platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [start = page.start(), completion = std::move(completion)](std::expected<Query::Data, ServerError> result) {
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto templates = result->formTemplates();
            if (!templates) return completion(std::unexpected(malformed(templates.error())));
            std::vector<FormTemplateDetails> items;
            for (const auto& formTemplate : *templates) {
                auto id = formTemplate.id();
                auto name = formTemplate.name();
                if (!id) return completion(std::unexpected(malformed(id.error())));
                if (!name) return completion(std::unexpected(malformed(name.error())));
                items.push_back({std::move(*id), std::move(*name)});
            }
            const auto total = static_cast<std::int64_t>(items.size());
            completion(Pagined<FormTemplateDetails>(std::move(items), start, 1, total, false));
        });
}

std::shared_ptr<Cancellable> FormServiceImpl::getAllFormDatas(const std::optional<FormAPI::FormDataQuery>& query,
                                                              const Tenant& tenant,
                                                              Completion<Pagined<FormDataDetails>> completion)
{
    using Query = FormAPI::GetAllFormDatasQuery;
    // The page's first item: the page index sent times the page's size, so
    // that the page after it is the one asked for next.
    long start = 0;
    if (query) {
        if (const auto page = query->page().value()) {
            const auto index = page->start().value().value_or(0);
            const auto count = page->count().value().value_or(Page().count());
            start = static_cast<long>(index * count);
        }
    }
    return networking_->fetch<Query>(
        Service::Case::form, tenant, Query(query, true), platform::DispatchQueue::main(), platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [start, completion = std::move(completion)](std::expected<Query::Data, ServerError> result) {
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto formDatas = result->formDatas();
            if (!formDatas) return completion(std::unexpected(withStatus(ServerError::ServerErrorStatus::emptyResponse)));
            const auto page = formDatas->page();
            if (!page) return completion(std::unexpected(malformed(page.error())));
            const auto hasNext = page->hasNext();
            if (!hasNext) return completion(std::unexpected(malformed(hasNext.error())));
            const auto items = formDatas->items();
            if (!items) return completion(std::unexpected(malformed(items.error())));
            std::vector<FormDataDetails> rows;
            for (const auto& item : *items) {
                auto row = detailsOf(item);
                if (!row) return completion(std::unexpected(malformed(row.error())));
                rows.push_back(std::move(*row));
            }
            completion(Pagined<FormDataDetails>(std::move(rows), start, std::nullopt, page->total().value_or(0), *hasNext));
        });
}

std::shared_ptr<Cancellable> FormServiceImpl::resolvedFormTemplate(const std::string& formTemplateId, const std::string& thingId,
                                                                   const Tenant& tenant,
                                                                   Completion<std::shared_ptr<tindra::Form>> completion)
{
    using Query = FormAPI::ResolvedFormTemplateQuery;
    auto self = weak_from_this().lock();
    // The form is the work of the person signed in now, in this session.
    const Begun begun{draftKey(formTemplateId, thingId).userId, SessionStamp()};
    return networking_->fetch<Query>(
        Service::Case::form, tenant, Query(formTemplateId, FormAPI::FormTemplateContext(thingId)), platform::DispatchQueue::main(),
        platform::graphql::CachePolicy::fetchIgnoringCacheData,
        [self, service = this, formTemplateId, thingId, begun,
         completion = std::move(completion)](std::expected<Query::Data, ServerError> result) {
            if (!completion) return;
            // Asked for a session that has ended since: nothing of the person
            // signed in now (their draft) goes into it.
            if (!begun.session.isCurrent()) return completion(std::unexpected(endedSessionServerError()));
            if (!result) return completion(std::unexpected(result.error()));
            const auto resolved = result->resolvedFormTemplate();
            if (!resolved) return completion(std::unexpected(withStatus(ServerError::ServerErrorStatus::emptyResponse)));
            const auto formTemplate = resolved->fragments().formTemplateFragment();
            if (const auto missing = missingTemplateField(formTemplate)) return completion(std::unexpected(malformed(*missing)));
            auto form = makeEngineForm(formTemplate, tindra::DisplayMode::editing);
            service->remember(form, begun);
            const auto draft = service->lastDraft(DraftKey{formTemplateId, thingId, begun.userId});
            // Drafts that cannot be read are never taken for none: the
            // failure carries the form without them.
            if (!draft) {
                return completion(std::unexpected(ServerError::unknown(
                    std::make_shared<UnreadableDraftError>(form, service->dataService_->unusableReason()))));
            }
            if (!*draft) return completion(std::move(form));
            applyDraftValues((*draft)->datas(), *form);
            // The draft's pictures reach the form on the main queue: the form
            // is handed over after them, whole.
            platform::DispatchQueue::main().async([completion, form = std::move(form)] { completion(form); });
        });
}

std::shared_ptr<Cancellable> FormServiceImpl::getFormData(const std::string& id, const Tenant& tenant,
                                                          const std::optional<std::string>& reportName,
                                                          Completion<FormData> completion)
{
    using Query = FormAPI::GetFormDataQuery;
    return networking_->fetch<Query>(
        Service::Case::form, tenant, Query(id, reportName.value_or(Plexa::formDefaultReportName())),
        platform::DispatchQueue::main(), platform::graphql::CachePolicy::returnCacheDataElseFetch,
        [completion = std::move(completion)](std::expected<Query::Data, ServerError> result) {
            if (!completion) return;
            if (!result) return completion(std::unexpected(result.error()));
            const auto formData = result->formData();
            if (!formData) return completion(std::unexpected(withStatus(ServerError::ServerErrorStatus::notFound)));
            auto formId = formData->id();
            if (!formId) return completion(std::unexpected(malformed(formId.error())));
            const auto submittedTemplate = formData->formTemplate();
            if (!submittedTemplate) return completion(std::unexpected(malformed(submittedTemplate.error())));
            const auto formTemplate = submittedTemplate->fragments().formTemplateFragment();
            if (const auto missing = missingTemplateField(formTemplate)) return completion(std::unexpected(malformed(*missing)));
            const auto links = formData->links();
            if (!links) return completion(std::unexpected(malformed(links.error())));
            const auto data = formData->data();
            if (!data) return completion(std::unexpected(malformed(data.error())));
            std::optional<platform::URL> link;
            if (const auto report = links->link()) {
                const auto href = report->href();
                if (!href) return completion(std::unexpected(malformed(href.error())));
                link = platform::URL::parse(*href);
            }
            auto form = makeEngineForm(formTemplate, tindra::DisplayMode::preview);
            fillSubmittedValues(*data, *form);
            completion(FormData{std::move(*formId), std::move(form), std::move(link)});
        });
}

void FormServiceImpl::submitFormData(const std::shared_ptr<tindra::Form>& form, const std::string& formTemplateId,
                                     const std::optional<std::string>& tenant, const std::string& thingId,
                                     Completion<void> completion)
{
    if (!form) {
        if (completion) completion(std::unexpected(ServerError::serialization(std::make_shared<DecodingError>("no form"))));
        return;
    }
    // A form begun in a session that has ended since is not sent as the
    // person signed in now.
    if (const auto begun = begunAs(*form); begun && !begun->session.isCurrent()) {
        if (completion) completion(std::unexpected(endedSessionServerError()));
        return;
    }
    auto [values, attachments] = formComponentValues(*form);
    std::optional<FormAPI::GeoLocationData> location;
    if (const auto place = locationService_ ? locationService_->currentLocation() : nullptr) {
        location.emplace(place->latitude, place->longitude);
        location->setAltitude(Nullable<double>::valueOrNull(place->altitude));
        location->setHorizontalAccuracy(Nullable<double>::valueOrNull(place->horizontalAccuracy));
        location->setVerticalAccuracy(Nullable<double>::valueOrNull(place->verticalAccuracy));
    }
    using Mutation = FormAPI::SubmitFormDataMutation;
    const Mutation mutation(formTemplateId, thingId, std::move(values), std::move(location));
    auto shared = std::make_shared<Completion<void>>(std::move(completion));
    auto self = weak_from_this().lock();
    // The drafts the form came from are the sender's: whoever is signed in
    // when the answer comes, they are the ones it deletes.
    auto sentFrom = draftKey(*form, formTemplateId, thingId);
    networking_->perform<Mutation>(
        Service::Case::form, tenant, mutation, std::move(attachments), platform::DispatchQueue::main(), nullptr,
        [self, service = this, form, sentFrom = std::move(sentFrom), shared](GraphQLResponse<Mutation::Data> response) {
            // Only an answer naming the new form data is a submission: otherwise
            // the drafts stay for another try.
            if (auto unconfirmed = unconfirmedSubmission(response.body)) {
                if (*shared) (*shared)(std::unexpected(std::move(*unconfirmed)));
                return;
            }
            service->deleteDrafts(*form, sentFrom);
            if (*shared) (*shared)({});
        },
        [shared](ServerError error) {
            if (*shared) (*shared)(std::unexpected(std::move(error)));
        });
}

FormServiceImpl::DraftKey FormServiceImpl::draftKey(const std::string& formTemplateId, const std::string& thingId)
{
    const auto user = User::current();
    return DraftKey{formTemplateId, thingId, user ? user->id() : std::nullopt};
}

std::optional<FormServiceImpl::Begun> FormServiceImpl::begunAs(const tindra::Form& form) const
{
    std::lock_guard lock(formsMutex_);
    for (const auto& [resolved, begun] : resolvedForms_)
        if (resolved.lock().get() == &form) return begun;
    return std::nullopt;
}

void FormServiceImpl::remember(const std::shared_ptr<tindra::Form>& form, const Begun& begun)
{
    std::lock_guard lock(formsMutex_);
    std::erase_if(resolvedForms_, [](const auto& entry) { return entry.first.expired(); });
    resolvedForms_.emplace_back(form, begun);
}

FormServiceImpl::DraftKey FormServiceImpl::draftKey(const tindra::Form& form, const std::string& formTemplateId,
                                                    const std::string& thingId) const
{
    if (auto begun = begunAs(form)) return DraftKey{formTemplateId, thingId, std::move(begun->userId)};
    return draftKey(formTemplateId, thingId);
}

platform::FetchRequest FormServiceImpl::draftFetchRequest(const DraftKey& key)
{
    // No value compares as "has none": anonymous drafts belong to nobody signed in.
    auto predicate = platform::Predicate::equal("formTemplateId", key.formTemplateId)
                     && platform::Predicate::equal("thingId", key.thingId)
                     && platform::Predicate::equal("userId", platform::storeValue(key.userId));
    return platform::FetchRequest(std::string(FormDraft::entityName), std::move(predicate));
}

std::expected<std::shared_ptr<FormDraft>, ServerError> FormServiceImpl::lastDraft(const std::string& formTemplateId,
                                                                                  const std::string& thingId)
{
    return lastDraft(draftKey(formTemplateId, thingId));
}

std::expected<std::shared_ptr<FormDraft>, ServerError> FormServiceImpl::lastDraft(const DraftKey& key)
{
    auto drafts = dataService_->fetch<FormDraft>(draftFetchRequest(key));
    if (!drafts) return std::unexpected(localStoreError("form drafts", dataService_->unusableReason()));
    // Object ids grow with every insertion: the highest is the draft saved
    // last. A draft without values is never restored: an older build could
    // leave one when it ended between storing the draft and its values. Values
    // that cannot be read are no such draft: the read fails.
    std::ranges::sort(*drafts, std::ranges::greater{}, [](const auto& draft) { return draft->objectID(); });
    for (auto& draft : *drafts) {
        const auto values = draft->readDatas();
        if (!values) return std::unexpected(localStoreError("form drafts"));
        if (!values->empty()) return std::move(draft);
    }
    return nullptr;
}

std::shared_ptr<FormDraft> FormServiceImpl::saveDraft(const tindra::Form& form, const std::string& formTemplateId,
                                                      const std::string& thingId)
{
    return keepDraft(form, formTemplateId, thingId).value_or(nullptr);
}

std::expected<std::shared_ptr<FormDraft>, ServerError> FormServiceImpl::keepDraft(const tindra::Form& form,
                                                                                  const std::string& formTemplateId,
                                                                                  const std::string& thingId)
{
    // A form begun in a session that has ended since is no draft of the
    // person signed in now; one still current is stored for its own person.
    const auto begun = begunAs(form);
    if (begun && !begun->session.isCurrent()) {
        Log("Draft not saved: the session it was begun in has ended", LogLevel::info);
        return std::unexpected(endedSessionServerError());
    }
    auto key = draftKey(form, formTemplateId, thingId);
    const auto notSaved = [&] { return std::unexpected(localStoreError("form drafts", dataService_->unusableReason())); };
    // One save at a time among the programs on the database: another's
    // clean-up, run while this save is midway, would take its draft row and
    // pictures for what an interrupted save left.
    const auto lock = dataService_->lockAcrossPrograms();
    if (!lock) {
        Log("Draft not saved: " + lock.error(), LogLevel::error);
        return std::unexpected(localStoreError("form drafts", lock.error()));
    }
    removeDraftLeftovers(*dataService_);
    const auto read = formComponentValues(form);
    const auto& values = read.first;
    const auto& attachments = read.second;
    // The pictures first: a draft is stored only once every file it names is.
    const auto written = writeDraftPictures(attachments);
    if (!written) return notSaved();

    // The draft's row comes first, without its template, thing and user: no
    // fetch finds it until they are stored with its values, in one
    // transaction. Values point at their draft by the object id this save gives.
    auto draft = dataService_->create<FormDraft>(FormDraft::entityName);
    if (draft) dataService_->save(draft);
    if (!draft || draft->objectID() == 0) {
        // A record the database did not take is dropped, so that no later save writes it.
        if (draft) dataService_->delete_(draft);
        removeFiles(*written);
        return notSaved();
    }
    const auto context = draft->managedObjectContext();
    bool stored = false;
    if (context) {
        context->performAndWait([&] {
            std::vector<std::shared_ptr<FormDraftData>> datas;
            bool complete = true;
            for (const auto& value : values) {
                // A masked field (a password) is sent, never kept on the device.
                const auto component = componentWithId(form, value.name().value_or(std::string()));
                if (component && isSecureComponent(*component)) continue;
                auto data = std::dynamic_pointer_cast<FormDraftData>(dataService_->create(FormDraftData::entityName, *context));
                if (!data) {
                    complete = false;
                    break;
                }
                storeDraftValue(*data, value);
                draft->addToDatas(data);
                datas.push_back(std::move(data));
            }
            if (complete) {
                draft->setFormTemplateId(std::move(key.formTemplateId));
                draft->setThingId(std::move(key.thingId));
                draft->setUserId(std::move(key.userId));
                // The values point at the draft's row: when it is gone, nothing is stored.
                const auto saved = context->save(platform::MissingRecord::refused);
                if (saved) {
                    stored = true;
                    return;
                }
                Log("Draft not saved: " + saved.error().message, LogLevel::error);
            }
            // Nothing of it stays pending for a later save to write.
            for (const auto& data : datas) context->deleteObject(data);
        });
    }
    if (!stored) {
        // The draft goes, with its pictures; its row, if it stays, is found by no fetch.
        dataService_->delete_(draft);
        removeFiles(*written);
        return notSaved();
    }
    return draft;
}

void FormServiceImpl::deleteDrafts(const tindra::Form& form, const std::string& formTemplateId, const std::string& thingId)
{
    deleteDrafts(form, draftKey(form, formTemplateId, thingId));
}

void FormServiceImpl::deleteDrafts(const tindra::Form& form, const DraftKey& key)
{
    // The rows go first, all in one transaction, and the pictures after them:
    // a draft is never left naming pictures that are gone, and a picture left
    // by an end between the two steps is named by no draft, so the next save's
    // clean-up removes it. The work has a context of its own, so that a
    // refused deletion leaves nothing pending for another save to write.
    const auto root = dataService_->privateContext();
    if (!root) return;
    const auto context = DataService::Context::make(platform::ConcurrencyType::privateQueue, root->coordinator());
    const auto drafts = dataService_->fetch(draftFetchRequest(key), *context);
    if (!drafts || drafts->empty()) return;
    std::vector<std::filesystem::path> pictures;
    bool deleted = false;
    context->performAndWait([&] {
        for (const auto& object : *drafts) {
            const auto draft = std::dynamic_pointer_cast<FormDraft>(object);
            if (!draft) continue;
            for (const auto& value : draft->datas()) {
                if (const auto component = componentWithId(form, value->key())) {
                    for (const auto& name : attachmentNames(*component, *value)) {
                        // Names come from the database: only UUID texts name a file.
                        if (isAttachmentName(name)) pictures.push_back(attachmentFile(name));
                    }
                }
                context->deleteObject(value);
            }
            context->deleteObject(draft);
        }
        const auto saved = context->save();
        if (!saved) Log("Drafts not deleted: " + saved.error().message, LogLevel::error);
        deleted = saved.has_value();
    });
    if (deleted) removeFiles(pictures);
}

} // namespace plexa
