/*
 * Builds and reads shared Thing objects. The ResultView init decodes a MatchingScenario answer
 * field by field, folds its attribute values by language and returns the first decoding error it
 * meets. imageURL picks the image text for the device language and turns it into an address,
 * either directly or through the store service.
 */
#include "services/thing/Thing.h"

#include "services/api/ScenarioAPI.h"
#include "services/common/LocalizedFolding.h"
#include "services/common/Plexa.h"
#include "services/store/StoreService.h"

namespace plexa {

std::string preferredLanguageValue(const std::string& defaultValue, const std::map<std::string, std::string>& values)
{
    // Exact key match on the current language code: a code of "en" does not find an "en-US" entry.
    const auto found = values.find(currentLanguageCode());
    return found != values.end() ? found->second : defaultValue;
}

Thing::Thing(std::string id, std::optional<std::string> workspace, LocalizedAttribute<std::string> name,
             std::optional<Attributes> attributes)
    : id_(std::move(id)), workspace_(std::move(workspace)), name_(std::move(name)), attributes_(std::move(attributes))
{
}

std::expected<std::shared_ptr<Thing>, DecodingError> Thing::init(const ResultView& matchingScenarioThing)
{
    // Each required field is checked before the next is read, so only the first failing field's
    // error is returned.
    const MatchingScenarioQuery::Data::MatchingScenario::Thing view{ResultMap(matchingScenarioThing.resultFields())};
    auto id = view.id();
    if (!id) return std::unexpected(id.error());
    auto name = view.name();
    if (!name) return std::unexpected(name.error());
    auto workspaceId = view.workspaceId();
    if (!workspaceId) return std::unexpected(workspaceId.error());
    auto attributes = view.attributes();
    if (!attributes) return std::unexpected(attributes.error());
    auto folded = foldLocalizedAttributes(*attributes);
    if (!folded) return std::unexpected(folded.error());
    auto thing = init(std::move(*id), std::move(*workspaceId), LocalizedAttribute<std::string>("rq:name", std::move(*name)),
                      std::move(*folded));
    // The image is optional: a view without one still yields a thing, with no image set.
    if (auto image = view.image()) thing->setImage(LocalizedAttribute<std::string>("rq:image", std::move(*image)));
    return thing;
}

std::optional<platform::URL> Thing::imageURL() const
{
    if (!image_) return std::nullopt;
    const auto& localized = image_->localizedValue();
    // Copied into a std::map so that preferredLanguageValue can look the text up by language code.
    const std::map<std::string, std::string> values(localized.begin(), localized.end());
    const auto text = preferredLanguageValue(localized.defaultValue(), values);
    // Any text starting with "http", https included, is parsed as an absolute address, and the
    // store is not asked.
    if (text.starts_with("http")) return platform::URL::parse(text);
    const auto store = Plexa::storeService();
    // Without a store service a file name cannot be turned into an address.
    if (!store) return std::nullopt;
    return store->fileURL(text, Bucket::Case::documents, Tenant::Case::actual, workspace_);
}

bool operator==(const Thing& a, const Thing& b)
{
    return a.id_ == b.id_ && a.workspace_ == b.workspace_ && a.name_ == b.name_ && a.labels_ == b.labels_
        && a.image_ == b.image_ && a.attributes_ == b.attributes_;
}

} // namespace plexa
