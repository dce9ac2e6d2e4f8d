#pragma once
// A piece of equipment as the services know it: identity, owning workspace,
// localized name, picture and attributes. Things are shared by reference.

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.h"
#include "services/common/Localized.h"

namespace plexa {

class ResultView;
namespace ThingAPI {
struct ThingFragment;
struct ThingViewFragment;
struct ThingShapeFragment;
} // namespace ThingAPI
class HistoryThing;

// The text of the device's first preferred language's code in the map,
// else the default (no region matching, no second language).
std::string preferredLanguageValue(const std::string& defaultValue, const std::map<std::string, std::string>& values);

class Thing {
public:
    using Attributes = LocalizedDictionary<std::string, std::string>;

    // External id, unique id and image start absent, labels empty.
    Thing(std::string id, std::optional<std::string> workspace, LocalizedAttribute<std::string> name,
          std::optional<Attributes> attributes);
    virtual ~Thing() = default;

    static std::shared_ptr<Thing> init(std::string id, std::optional<std::string> workspace,
                                       LocalizedAttribute<std::string> name, std::optional<Attributes> attributes)
    {
        return std::make_shared<Thing>(std::move(id), std::move(workspace), std::move(name), std::move(attributes));
    }
    // From the thing of a MatchingScenario answer (a view of its "thing"
    // field): name under "rq:name", image under "rq:image", attribute values
    // folded by language. A view missing a required field gives the error.
    static std::expected<std::shared_ptr<Thing>, DecodingError> init(const ResultView& matchingScenarioThing);
    // From the thing service's fragments: id, workspace, name attribute and
    // labels, then what each fragment carries (a list row: unique id and
    // image; a full thing: also its metadata attributes). A required field
    // missing or null gives the error.
    static std::expected<std::shared_ptr<Thing>, DecodingError> init(const ThingAPI::ThingFragment& fragment);
    static std::expected<std::shared_ptr<Thing>, DecodingError> init(const ThingAPI::ThingViewFragment& fragment);
    // A shape as a thing: external id, image and labels besides. A shape
    // without a name attribute gives a null thing, whatever else it holds.
    static std::expected<std::shared_ptr<Thing>, DecodingError> init(const ThingAPI::ThingShapeFragment& fragment);
    // From the scan history's copy: id, workspace and name are required
    // (none otherwise); name and image come back as default values only.
    static std::shared_ptr<Thing> init(const HistoryThing& historyThing);

    const std::string& id() const { return id_; }
    // The id of the workspace that owns the thing.
    const std::optional<std::string>& workspace() const { return workspace_; }
    const LocalizedAttribute<std::string>& name() const { return name_; }
    void setName(LocalizedAttribute<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& externalId() const { return externalId_; }
    void setExternalId(std::optional<std::string> externalId) { externalId_ = std::move(externalId); }
    const std::optional<LocalizedAttribute<std::string>>& uniqueId() const { return uniqueId_; }
    void setUniqueId(std::optional<LocalizedAttribute<std::string>> uniqueId) { uniqueId_ = std::move(uniqueId); }
    // Each value is an absolute web address or the name of a stored file.
    const std::optional<LocalizedAttribute<std::string>>& image() const { return image_; }
    void setImage(std::optional<LocalizedAttribute<std::string>> image) { image_ = std::move(image); }
    const std::vector<std::string>& labels() const { return labels_; }
    void setLabels(std::vector<std::string> labels) { labels_ = std::move(labels); }
    const std::optional<Attributes>& attributes() const { return attributes_; }
    void setAttributes(std::optional<Attributes> attributes) { attributes_ = std::move(attributes); }

    // The picture for the device's language: a text beginning with "http"
    // as it parses, any other as the address of a file of the documents
    // bucket in the signed-in user's tenant and the thing's workspace
    // (asked of Plexa::storeService()). Nothing when there is no image or
    // no address can be made.
    virtual std::optional<platform::URL> imageURL() const;

    // Id, workspace, name, labels (in order), image and attributes; the
    // external and unique ids take no part.
    friend bool operator==(const Thing& a, const Thing& b);

private:
    std::string id_;
    std::optional<std::string> workspace_;
    LocalizedAttribute<std::string> name_;
    std::optional<std::string> externalId_;
    std::optional<LocalizedAttribute<std::string>> uniqueId_;
    std::optional<LocalizedAttribute<std::string>> image_;
    std::vector<std::string> labels_;
    std::optional<Attributes> attributes_;
};

} // namespace plexa
