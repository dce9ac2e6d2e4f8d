/*
 * Implements the scan history on the DataService store. Every query goes through predicate(),
 * which adds the user filter when the history is unique by user. History queries sort by newest
 * updatedDate, so record() returns the newest match. save() works in a private context: it finds
 * or creates the record, writes its fields, and links a thing copy, saving once early when a new
 * record still needs an object id. Deletions remove the thing copies along with their records.
 * Pending codes are separate records keyed by code and dated by when they were last added.
 */
#include "services/scan/HistoryServiceImpl.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/foundation/UUID.h"
#include "platform/store/ManagedObjectContext.h"
#include "services/common/DataService.h"
#include "services/common/LocalStoreError.h"
#include "services/common/Log.h"
#include "services/common/User.h"
#include "services/scan/History.h"
#include "services/scan/Scan.h"

namespace plexa {

using platform::Predicate;

namespace {

// The signed-in user's id, or no value.
platform::StoreValue currentUserValue()
{
    const auto user = User::current();
    // The no-value store value is what records saved while nobody was signed in hold, so they
    // match each other.
    return platform::storeValue(user ? user->id() : std::nullopt);
}

platform::FetchRequest historyRequest(std::optional<Predicate> predicate)
{
    auto request = History::fetchRequest();
    request.predicate = std::move(predicate);
    // Descending order; record() and scans() both rely on the newest record coming first.
    request.sortDescriptors = {platform::SortDescriptor("updatedDate", false)};
    return request;
}

// Compact JSON text; none when the value cannot be written as UTF-8.
std::optional<std::string> jsonText(const nlohmann::json& json)
{
    // dump throws on strings that are not valid UTF-8. The catch turns that into none, so in
    // save() an unwritable error is cleared and unwritable attributes leave the stored text
    // unchanged.
    try {
        return json.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

// The name is accepted but not kept.
HistoryServiceImpl::HistoryServiceImpl(std::string name, bool isUniqueByUser, std::shared_ptr<DataService> dataService)
    : isUniqueByUser_(isUniqueByUser), dataService_(std::move(dataService))
{
    (void)name;
}

std::optional<Predicate> HistoryServiceImpl::predicate(std::optional<Predicate> lookup) const
{
    // For example, with unique by user and the lookup vxCode = "A", the result is vxCode = "A" AND
    // userId = <user value>; with no lookup it is the user filter alone.
    if (!isUniqueByUser_) return lookup;
    auto user = Predicate::equal("userId", currentUserValue());
    return lookup ? std::optional(std::move(*lookup) && std::move(user)) : std::optional(std::move(user));
}

std::shared_ptr<History> HistoryServiceImpl::record(const std::optional<Predicate>& lookup,
                                                    platform::ManagedObjectContext* context,
                                                    const std::vector<std::int64_t>* objectIDs)
{
    const auto request = historyRequest(predicate(lookup));
    // With a context, records are fetched there so save() can change them and save them with it;
    // otherwise the service's default fetch is used.
    const auto records = context ? dataService_->fetch(request, *context) : dataService_->fetch(request);
    if (!records) return nullptr;
    for (const auto& object : *records) {
        auto history = std::dynamic_pointer_cast<History>(object);
        if (!history) continue;
        // With a list, only records whose object id is in it count, and the first survivor is the
        // newest of them. An empty list matches nothing, while a null pointer means no id filter.
        if (objectIDs && std::find(objectIDs->begin(), objectIDs->end(), history->objectID()) == objectIDs->end()) continue;
        return history;
    }
    return nullptr;
}

std::shared_ptr<History> HistoryServiceImpl::recordByCode(const std::string& vxcode, platform::ManagedObjectContext* context)
{
    return record(Predicate::equal("vxCode", vxcode), context);
}

std::expected<std::vector<std::shared_ptr<Scan>>, ServerError> HistoryServiceImpl::scans()
{
    std::vector<std::shared_ptr<Scan>> scans;
    // A failed read is reported as an error. Records that cannot be rebuilt (no code or no update
    // date) are skipped silently.
    const auto records = dataService_->fetch<History>(historyRequest(predicate(std::nullopt)));
    if (!records) return std::unexpected(localStoreError("scan history"));
    for (const auto& history : *records) {
        if (auto scan = Scan::init(*history)) scans.push_back(std::move(scan));
    }
    return scans;
}

void HistoryServiceImpl::delete_(const Scan& scan)
{
    // The lookup uses the scan's code under the user filter; without a matching record nothing is
    // deleted.
    const auto history = recordByCode(scan.quorb().vxcode(), nullptr);
    if (!history) return;
    // The thing copy goes with its record.
    if (auto thing = history->thing()) dataService_->delete_(thing);
    dataService_->delete_(history);
}

void HistoryServiceImpl::deleteAll()
{
    const auto request = historyRequest(predicate(std::nullopt));
    // The thing copies of the records about to go, a hundred records per
    // request so no predicate grows deep, then the records.
    std::vector<std::int64_t> owners;
    if (const auto records = dataService_->fetch(request)) {
        for (const auto& record : *records) owners.push_back(record->objectID());
    }
    constexpr std::size_t batch = 100;
    // For example, 250 owners give batches 0–99, 100–199 and 200–249: three deletions, each an OR
    // of "scan = id" terms.
    for (std::size_t start = 0; start < owners.size(); start += batch) {
        std::optional<Predicate> things;
        for (std::size_t i = start; i < std::min(owners.size(), start + batch); ++i) {
            auto owned = Predicate::equal("scan", owners[i]);
            things = things ? std::optional(std::move(*things) || std::move(owned)) : std::optional(std::move(owned));
        }
        auto thingRequest = HistoryThing::fetchRequest();
        thingRequest.predicate = std::move(things);
        dataService_->deleteAll(thingRequest);
    }
    // The records go last; their ids were read earlier to find the copies.
    dataService_->deleteAll(request);
}

std::shared_ptr<Scan> HistoryServiceImpl::scan(const std::string& withVxcode)
{
    const auto history = recordByCode(withVxcode, nullptr);
    return history ? Scan::init(*history) : nullptr;
}

std::shared_ptr<Scan> HistoryServiceImpl::scanWithThingId(const std::string& thingId)
{
    // The store keeps the relation on the thing copy: find the copies with
    // this id, then the newest of their records under the user value.
    auto request = HistoryThing::fetchRequest();
    // The copies are not filtered by user; the user filter applies to their records through
    // record().
    request.predicate = Predicate::equal("id", thingId);
    const auto things = dataService_->fetch<HistoryThing>(request);
    if (!things || things->empty()) return nullptr;
    std::vector<std::int64_t> owners;
    for (const auto& thing : *things) {
        // Copies without an owner id are skipped; if none have one, the empty list makes record()
        // find nothing.
        if (const auto owner = thing->scan()) owners.push_back(*owner);
    }
    const auto history = record(std::nullopt, nullptr, &owners);
    return history ? Scan::init(*history) : nullptr;
}

std::shared_ptr<Scan> HistoryServiceImpl::save(const Scan& scan)
{
    const auto context = dataService_->privateContext();
    // The existing record is looked up in the private context so its edits are saved with it.
    // Without a context nothing can be written and the failure path is taken.
    std::shared_ptr<History> history = context ? recordByCode(scan.quorb().vxcode(), context.get()) : nullptr;
    if (!history && context) {
        history = std::dynamic_pointer_cast<History>(dataService_->create(History::entityName, *context));
        if (history) {
            // The id and createdDate are set only when a record is created, so the event id of a
            // scan stays the same across later saves.
            history->setText("id", platform::UUID().uuidString());
            history->setDate("createdDate", std::chrono::system_clock::now());
        }
    }
    if (!history) {
        Log("Failed retrive or create history object to save!", LogLevel::error);
        return nullptr;
    }
    // Renewed on every save, which moves the record to the front of scans().
    history->setDate("updatedDate", std::chrono::system_clock::now());
    history->setText("quorbUrl", scan.quorb().imageUrl());
    history->setText("vxCode", scan.quorb().vxcode());
    // Kept too, so that the stored scan compares equal to a fresh answer of
    // the same tag.
    history->setText("quorbExternalId", scan.quorb().externalId());

    // Cover fields: a scan without a value keeps the stored one.
    const auto keep = [&](std::string_view attribute, const std::optional<std::string>& value) {
        if (value) history->setText(attribute, *value);
    };
    const auto keepURL = [&](std::string_view attribute, const std::optional<platform::URL>& value) {
        if (value) history->setText(attribute, value->absoluteString());
    };
    keepURL("coverDesignUrl", scan.coverDesignUrl());
    keepURL("coverTemplateUrl", scan.coverTemplateUrl());
    keep("coverDesignMd5", scan.coverDesignMd5());
    keep("coverTemplateMd5", scan.coverTemplateMd5());
    keep("coverSources", scan.coverSources());
    keep("bindings", scan.bindings());

    const auto user = User::current();
    // Overwritten with the current user on every save, so a record updated by another user moves
    // to that user.
    history->setText("userId", user ? user->id() : std::nullopt);
    // A scan without an error clears the stored one.
    history->setText("error", scan.error() ? jsonText(scan.error()->toJSON()) : std::nullopt);

    auto thingObject = history->thing();
    // A record exists here only if the context did, so dereferencing it is valid. An existing copy
    // is reused, so updating a scan keeps a single copy.
    if (!thingObject) thingObject = std::dynamic_pointer_cast<HistoryThing>(dataService_->create(HistoryThing::entityName, *context));
    if (const auto& thing = scan.thing(); thing && thingObject) {
        thingObject->setText("id", thing->id());
        thingObject->setText("workspaceId", thing->workspace());
        const auto preferred = [](const LocalizedAttribute<std::string>& attribute) {
            const auto& value = attribute.localizedValue();
            // Hands the default value and the per-language values to preferredLanguageValue, and
            // one text is stored for the name or image.
            return preferredLanguageValue(value.defaultValue(), std::map<std::string, std::string>(value.begin(), value.end()));
        };
        thingObject->setText("name", preferred(thing->name()));
        thingObject->setText("image", thing->image() ? std::optional(preferred(*thing->image())) : std::nullopt);
        // A thing without attributes is stored as JSON null.
        const auto attributes = thing->attributes() ? thing->attributes()->toJSON() : nlohmann::json(nullptr);
        if (auto text = jsonText(attributes)) thingObject->setText("attributes", std::move(*text));
    }
    // The relation is kept as the record's object id on the thing copy: a
    // new record is written first to get its id.
    if (thingObject && !history->setThing(thingObject)) {
        // setThing gives false only when the record has no object id yet, as for a new record.
        // Saving assigns the id, then the link is written again.
        dataService_->save(*context);
        history->setThing(thingObject);
    }
    dataService_->save(*context);
    // Rebuilt from the record, so the answer includes cover fields kept from earlier saves when
    // this scan lacked them.
    return Scan::init(*history);
}

std::shared_ptr<platform::ManagedObject> HistoryServiceImpl::pending(const std::string& vxcode)
{
    auto request = HistoryPending::fetchRequest();
    // Pending lookups carry the same user filter; no sort is set, so with duplicates the first
    // fetched is used.
    request.predicate = predicate(Predicate::equal("vxcode", vxcode));
    const auto entries = dataService_->fetch(request);
    return entries && !entries->empty() ? entries->front() : nullptr;
}

void HistoryServiceImpl::savePending(const std::string& scanWithVxcode)
{
    auto entry = std::dynamic_pointer_cast<HistoryPending>(pending(scanWithVxcode));
    if (!entry) entry = std::dynamic_pointer_cast<HistoryPending>(dataService_->create(HistoryPending::entityName));
    if (!entry) {
        Log("Failed retrive or create history pending object to save!", LogLevel::error);
        return;
    }
    entry->setText("vxcode", scanWithVxcode);
    // Renewing the date moves an existing code to the front of pendingVxcodes().
    entry->setDate("date", std::chrono::system_clock::now());
    const auto user = User::current();
    // Storing the user lets the user-filtered pending queries find this entry.
    entry->setText("userId", user ? user->id() : std::nullopt);
    dataService_->save(entry);
}

void HistoryServiceImpl::deletePending(const std::string& vxcode)
{
    if (auto entry = pending(vxcode)) dataService_->delete_(entry);
}

void HistoryServiceImpl::deleteAllPending()
{
    auto request = HistoryPending::fetchRequest();
    request.predicate = predicate(std::nullopt);
    dataService_->deleteAll(request);
}

std::expected<std::vector<std::string>, ServerError> HistoryServiceImpl::pendingVxcodes()
{
    auto request = HistoryPending::fetchRequest();
    request.predicate = predicate(std::nullopt);
    request.sortDescriptors = {platform::SortDescriptor("date", false)};
    std::vector<std::string> codes;
    const auto entries = dataService_->fetch<HistoryPending>(request);
    // A failed read is reported as an error; entries without a code are skipped.
    if (!entries) return std::unexpected(localStoreError("pending scans"));
    for (const auto& entry : *entries) {
        if (auto code = entry->vxcode()) codes.push_back(std::move(*code));
    }
    return codes;
}

} // namespace plexa
