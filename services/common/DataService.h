#pragma once
// The local database of the services library: form drafts, the scan history
// and the pending scans. Services create, fetch, save and delete their records
// through this interface; CoreDataService is its one implementation.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/FileLock.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"

namespace plexa {

class DataService {
public:
    using Context = platform::ManagedObjectContext;
    using Object = platform::ManagedObject;
    using Objects = std::vector<std::shared_ptr<Object>>;

    virtual ~DataService() = default;

    // The root context: the one that writes to the database file.
    virtual std::shared_ptr<Context> privateContext() = 0;
    // A new record of the entity inserted into the private context, or into
    // `in`; none for an entity the model does not declare.
    virtual std::shared_ptr<Object> create(std::string_view entityName) = 0;
    virtual std::shared_ptr<Object> create(std::string_view entityName, Context& in) = 0;
    // Saves the record's context (then the main context); a record in no
    // context is only logged.
    virtual void save(const std::shared_ptr<Object>& object) = 0;
    virtual void save(Context& context) = 0;
    // The matching records, from the private context or from `in`; none when
    // the database cannot be read.
    virtual std::optional<Objects> fetch(const platform::FetchRequest& request) = 0;
    virtual std::optional<Objects> fetch(const platform::FetchRequest& request, Context& in) = 0;
    // Deletes the record in its context and saves that context.
    virtual void delete_(const std::shared_ptr<Object>& object) = 0;
    // Deletes every record the request finds and saves.
    virtual void deleteAll(const platform::FetchRequest& request) = 0;
    // The database's lock, shared by every program (and every store) on the
    // same file, held until the returned lock is destroyed; waits while
    // another holds it. Work whose steps must not interleave with another
    // program's takes it. Fails, with the reason, when it cannot be taken.
    virtual std::expected<platform::FileLock, std::string> lockAcrossPrograms() = 0;
    // Why the database cannot be used at all, naming its file: the store's
    // reason it could not be opened. None when it could.
    virtual std::optional<std::string> unusableReason() = 0;

    // Typed forms for record classes.
    template <class T>
    std::shared_ptr<T> create(std::string_view entityName)
    {
        return std::dynamic_pointer_cast<T>(create(entityName));
    }
    template <class T>
    std::optional<std::vector<std::shared_ptr<T>>> fetch(const platform::FetchRequest& request)
    {
        auto objects = fetch(request);
        if (!objects) return std::nullopt;
        std::vector<std::shared_ptr<T>> typed;
        for (auto& object : *objects) {
            if (auto cast = std::dynamic_pointer_cast<T>(object)) typed.push_back(std::move(cast));
        }
        return typed;
    }
};

} // namespace plexa
