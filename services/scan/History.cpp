/*
 * Converts between stored history records and the app's objects. The setters turn texts and dates
 * into store values. A History record and its thing copy are linked through the copy's "scan"
 * attribute, which holds the record's object id. Scan::init and Thing::init rebuild objects from
 * the stored texts, parsing stored JSON with a bounded parser. A missing or unreadable text just
 * leaves that field empty, while a record without a code or update date, or a copy without an id,
 * workspace or name, yields nothing.
 */
#include "services/scan/History.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/BoundedJSON.h"
#include "platform/store/ManagedObjectContext.h"
#include "services/scan/Scan.h"
#include "services/thing/Thing.h"

namespace plexa {

void HistoryRecord::setText(std::string_view attribute, std::optional<std::string> value)
{
    setValue(attribute, platform::storeValue(value));
}

void HistoryRecord::setDate(std::string_view attribute, TimePoint value)
{
    setValue(attribute, platform::storeValue(value));
}

std::shared_ptr<HistoryThing> History::thing() const
{
    const auto context = managedObjectContext();
    // An object id of 0 means the record was never saved, so no copy can point at it yet; a record
    // outside any context also gives none.
    if (!context || objectID() == 0) return nullptr;
    auto request = HistoryThing::fetchRequest();
    request.predicate = platform::Predicate::equal("scan", objectID());
    std::shared_ptr<HistoryThing> thing;
    // The fetch runs on the context's own queue while the caller blocks; if several copies point
    // at this record, the first one fetched is taken.
    context->performAndWait([&] {
        auto things = context->fetch<HistoryThing>(request);
        if (things && !things->empty()) thing = things->front();
    });
    return thing;
}

bool History::setThing(const std::shared_ptr<HistoryThing>& thing)
{
    if (!thing || objectID() == 0) return false;
    return thing->setValue("scan", objectID());
}

namespace {

// Parses and re-serializes a stored address, so text that does not parse gives none rather than
// the raw text.
std::optional<std::string> urlText(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    const auto url = platform::URL::parse(*text);
    return url ? std::optional(url->absoluteString()) : std::nullopt;
}

std::optional<platform::URL> url(const std::optional<std::string>& text)
{
    return text ? platform::URL::parse(*text) : std::nullopt;
}

// The JSON in a stored text; none when there is no text or it is not JSON
// (read whole, and no deeper than any value the app stores).
std::optional<nlohmann::json> storedJSON(const std::optional<std::string>& text)
{
    if (!text) return std::nullopt;
    auto json = platform::parseBoundedJSON(*text);
    if (!json) return std::nullopt;
    return std::move(*json);
}

} // namespace

std::shared_ptr<Scan> Scan::init(const History& history)
{
    const auto vxCode = history.vxCode();
    if (!vxCode) return nullptr;
    const auto updated = history.updatedDate();
    if (!updated) return nullptr;
    Quorb quorb(*vxCode, urlText(history.text("quorbUrl")), history.text("quorbExternalId"));

    std::shared_ptr<Thing> thing;
    // A copy lacking its id, workspace or name makes Thing::init give null, and the scan then
    // simply has no thing.
    if (const auto historyThing = history.thing()) thing = Thing::init(*historyThing);

    std::optional<ScenarioError> error;
    // Error text that is not JSON, or that does not decode as a ScenarioError, leaves the error
    // empty, so the scan reads as a success.
    if (const auto json = storedJSON(history.text("error"))) {
        if (auto decoded = ScenarioError::fromJSON(*json)) error = std::move(*decoded);
    }

    auto scan = init(std::move(quorb), url(history.text("coverDesignUrl")), history.text("coverDesignMd5"),
                     url(history.text("coverTemplateUrl")), history.text("coverTemplateMd5"), history.text("bindings"),
                     history.text("coverSources"), std::move(thing), *updated, std::move(error));
    scan->setEventId(history.id());
    scan->setUserId(history.userId());
    // Marks the scan as rebuilt from the history, not freshly resolved.
    scan->setFromCache(true);
    return scan;
}

std::shared_ptr<Thing> Thing::init(const HistoryThing& historyThing)
{
    auto id = historyThing.id();
    auto workspaceId = historyThing.workspaceId();
    auto name = historyThing.name();
    if (!id || !workspaceId || !name) return nullptr;

    std::optional<Attributes> attributes;
    // save writes JSON null for a thing without attributes, so null is read back the same as
    // absent.
    if (const auto json = storedJSON(historyThing.attributes()); json && !json->is_null()) {
        if (auto decoded = Attributes::fromJSON(*json)) attributes = std::move(*decoded);
    }
    auto thing = init(std::move(*id), std::move(*workspaceId), LocalizedAttribute<std::string>("rq:name", std::move(*name)),
                      std::move(attributes));
    // The image is optional and only set when a copy stored one.
    if (auto image = historyThing.image()) thing->setImage(LocalizedAttribute<std::string>("rq:image", std::move(*image)));
    return thing;
}

} // namespace plexa
