/*
 * Opens the local object store lazily. The first call to any accessor runs makeStack once, which
 * opens the file with the static model and builds a private root context with a main child
 * context. If opening fails, both contexts stay null and the reason is kept, so create, fetch and
 * the context getters give nothing while unusableReason explains why. Saves, fetches and deletes
 * run inside the context's performAndWait and log failures rather than returning them.
 */
#include "services/common/CoreDataService.h"

#include <sstream>

#include "platform/foundation/Sandbox.h"
#include "services/common/Log.h"
#include "services/form/FormDraft.h"
#include "services/scan/History.h"

namespace plexa {

using platform::AttributeType;

std::shared_ptr<const platform::ManagedObjectModel> CoreDataService::managedObjectModel()
{
    // Built once, on the first call, and shared by every store; a function-local static is
    // initialized only once even with concurrent callers.
    static const auto model = [] {
        auto model = std::make_shared<platform::ManagedObjectModel>();
        model->version = 1;
        // Makes string attributes from a list of names; the entities below append their other
        // typed attributes after these.
        auto texts = [](std::initializer_list<const char*> names) {
            std::vector<platform::AttributeDescription> attributes;
            for (const char* name : names) attributes.push_back({name, AttributeType::string});
            return attributes;
        };
        auto formDraft = texts({"formTemplateId", "thingId", "userId"});
        auto formDraftData = texts({"key", "stringValue"});
        formDraftData.insert(formDraftData.end(), {{"stringArrayValue", AttributeType::transformable},
                                                   {"boolValue", AttributeType::boolean},
                                                   {"intValue", AttributeType::integer64},
                                                   {"floatValue", AttributeType::double_},
                                                   {"formDraft", AttributeType::integer64}});
        auto history = texts({"bindings", "quorbExternalId", "quorbUrl", "coverDesignMd5", "coverDesignUrl", "coverSources",
                              "coverTemplateMd5", "coverTemplateUrl", "id", "vxCode", "userId", "error"});
        history.insert(history.end(), {{"createdDate", AttributeType::date}, {"updatedDate", AttributeType::date}});
        auto pending = texts({"vxcode", "userId"});
        pending.push_back({"date", AttributeType::date});
        auto thing = texts({"attributes", "id", "name", "image", "workspaceId"});
        thing.push_back({"scan", AttributeType::integer64});
        // Each entity pairs its attributes with a factory, so created and fetched records come
        // back as the matching record class, which the typed create and fetch of DataService cast
        // to.
        model->entities = {
            {"FormDraft", std::move(formDraft), [] { return std::make_shared<FormDraft>(); }},
            {"FormDraftData", std::move(formDraftData), [] { return std::make_shared<FormDraftData>(); }},
            {"History", std::move(history), [] { return std::make_shared<History>(); }},
            {"HistoryPending", std::move(pending), [] { return std::make_shared<HistoryPending>(); }},
            {"HistoryThing", std::move(thing), [] { return std::make_shared<HistoryThing>(); }},
        };
        return model;
    }();
    return model;
}

std::filesystem::path CoreDataService::defaultStoreURL()
{
    return platform::Sandbox::documents() / "Model.sqlite";
}

CoreDataService::CoreDataService() : storeURL_(defaultStoreURL()) {}

CoreDataService::CoreDataService(std::filesystem::path storeURL) : storeURL_(std::move(storeURL)) {}

void CoreDataService::makeStack()
{
    // The open is tried only once: after a failure the lambda still returns normally, so later
    // calls neither retry nor log again.
    std::call_once(stackOnce_, [this] {
        (void)platform::Sandbox::createPrivateFolders(storeURL_.parent_path());
        auto coordinator = platform::PersistentStoreCoordinator::open(managedObjectModel(), storeURL_);
        if (!coordinator) {
            // Without a store every later call fails and says so. The file
            // is named once: most reasons name it themselves.
            const auto& reason = coordinator.error().message;
            // A reason that already contains the path gives "the local database cannot be opened:
            // <reason>"; otherwise the path is put before "cannot".
            const bool named = reason.find(storeURL_.string()) != std::string::npos;
            unusableReason_ = "the local database " + (named ? std::string() : storeURL_.string() + " ")
                              + "cannot be opened: " + reason;
            Log("Unable to Load Persistent Store", LogLevel::error);
            return;
        }
        privateContext_ = Context::make(platform::ConcurrencyType::privateQueue, *coordinator);
        // The main context is made as a child of the private one, not of the coordinator.
        mainContext_ = Context::make(platform::ConcurrencyType::mainQueue, privateContext_);
    });
}

std::shared_ptr<DataService::Context> CoreDataService::privateContext()
{
    makeStack();
    return privateContext_;
}

std::shared_ptr<DataService::Context> CoreDataService::mainContext()
{
    makeStack();
    return mainContext_;
}

std::optional<std::string> CoreDataService::unusableReason()
{
    makeStack();
    return unusableReason_;
}

std::shared_ptr<DataService::Object> CoreDataService::create(std::string_view entityName)
{
    auto context = privateContext();
    // Null when the store could not be opened.
    return context ? create(entityName, *context) : nullptr;
}

std::shared_ptr<DataService::Object> CoreDataService::create(std::string_view entityName, Context& in)
{
    return in.insertNewObject(entityName);
}

namespace {

// Runs on the context's own queue and waits for it. A context without changes is left alone, and a
// failed save is logged after the given prefix.
void saveIfChanged(DataService::Context& context, std::string_view failure)
{
    context.performAndWait([&] {
        if (!context.hasChanges()) return;
        if (auto saved = context.save(); !saved) Log(std::string(failure) + saved.error().message, LogLevel::error);
    });
}

void logNoContext(const DataService::Object& object)
{
    std::ostringstream description;
    description << object.entity().name << " " << object.objectID();
    Log("No context found for object " + description.str() + "!", LogLevel::warning);
}

} // namespace

void CoreDataService::save(Context& context)
{
    saveIfChanged(context, "Error saving context : ");
    // The main context is saved after the given one, and only once when the two are the same. A
    // null main context, as with an unusable store, is skipped.
    if (auto main = mainContext(); main && main.get() != &context) saveIfChanged(*main, "Error saving main context : ");
}

void CoreDataService::save(const std::shared_ptr<Object>& object)
{
    if (!object) return;
    // Saves the record's own context, which need not be the private one.
    if (auto context = object->managedObjectContext()) return save(*context);
    logNoContext(*object);
}

std::optional<DataService::Objects> CoreDataService::fetch(const platform::FetchRequest& request)
{
    auto context = privateContext();
    if (!context) return std::nullopt;
    return fetch(request, *context);
}

std::optional<DataService::Objects> CoreDataService::fetch(const platform::FetchRequest& request, Context& in)
{
    // Stays empty when the fetch fails; a fetch that matches nothing gives an empty vector
    // instead.
    std::optional<Objects> objects;
    in.performAndWait([&] {
        auto fetched = in.fetch(request);
        if (fetched)
            objects = std::move(*fetched);
        else
            Log("Error fetching " + request.entityName + " : " + fetched.error().message, LogLevel::error);
    });
    return objects;
}

void CoreDataService::delete_(const std::shared_ptr<Object>& object)
{
    if (!object) return;
    auto context = object->managedObjectContext();
    if (!context) return logNoContext(*object);
    // The object is deleted on its context's queue, then saved through save(Context&), which also
    // saves the main context.
    context->performAndWait([&] { context->deleteObject(object); });
    save(*context);
}

std::expected<platform::FileLock, std::string> CoreDataService::lockAcrossPrograms()
{
    (void)platform::Sandbox::createPrivateFolders(storeURL_.parent_path());
    // Needs no open store: only the folder is made before the lock file beside the database is
    // taken, e.g. /docs/Model.sqlite locks /docs/Model.sqlite.lock.
    return platform::FileLock::lock(storeURL_.string() + ".lock");
}

void CoreDataService::deleteAll(const platform::FetchRequest& request)
{
    auto objects = fetch(request);
    // If nothing matched or the store is unusable, nothing is logged or saved.
    if (!objects || objects->empty()) return;
    Log("Remove " + std::to_string(objects->size()) + " object in persistent store.", LogLevel::info);
    // All records came from one fetch on the private context, so the first record's context is the
    // context of all of them.
    auto context = objects->front()->managedObjectContext();
    if (!context) return;
    context->performAndWait([&] {
        for (const auto& object : *objects) context->deleteObject(object);
    });
    save(*context);
}

} // namespace plexa
