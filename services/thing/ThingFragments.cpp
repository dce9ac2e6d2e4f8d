// Things from the thing service's fragments.

#include "services/api/ThingAPI.h"
#include "services/thing/LocalizedAttributes.h"
#include "services/thing/Thing.h"

namespace plexa {

namespace {

// The attribute of a view that spreads AttributeFragment.
template <class View>
LocalizedAttribute<std::string> fragmentAttribute(const View& view)
{
    // Only the view's AttributeFragment spread is read.
    return localizedAttribute(view.fragments().attributeFragment());
}

// The fields every fragment carries: id, workspace, name attribute and
// labels, read in that order; a shape's name attribute may be absent
// (a null thing then).
template <class Fragment>
std::expected<std::shared_ptr<Thing>, DecodingError> thingCommonFields(const Fragment& fragment)
{
    std::optional<LocalizedAttribute<std::string>> name;
    // Chosen at compile time: for a shape fragment, a name attribute that does not read gives
    // success with a null thing, which thingPage leaves out of its page; for every other fragment
    // the same failure is returned as the decoding error.
    if constexpr (std::is_same_v<Fragment, ThingAPI::ThingShapeFragment>) {
        const auto attribute = fragment.nameAttribute();
        if (!attribute) return std::shared_ptr<Thing>();
        name = fragmentAttribute(*attribute);
    } else {
        const auto attribute = fragment.nameAttribute();
        if (!attribute) return std::unexpected(attribute.error());
        name = fragmentAttribute(*attribute);
    }
    // Each later read returns its own error at the first failure, so a thing is built only once
    // id, workspace node id and labels have all decoded.
    auto id = fragment.id();
    if (!id) return std::unexpected(id.error());
    const auto workspace = fragment.workspace();
    if (!workspace) return std::unexpected(workspace.error());
    auto nodeId = workspace->nodeId();
    if (!nodeId) return std::unexpected(nodeId.error());
    auto labels = fragment.labels();
    if (!labels) return std::unexpected(labels.error());
    auto thing = Thing::init(std::move(*id), std::move(*nodeId), std::move(*name), std::nullopt);
    thing->setLabels(std::move(*labels));
    // An image that does not read is skipped rather than failing the thing.
    if (const auto image = fragment.image()) thing->setImage(fragmentAttribute(*image));
    return thing;
}

template <class Fragment>
std::expected<std::shared_ptr<Thing>, DecodingError> thingWithUniqueId(const Fragment& fragment)
{
    auto thing = thingCommonFields(fragment);
    // A unique id that does not read leaves the thing without one; a failed common read passes
    // through untouched.
    if (thing)
        if (const auto uniqueId = fragment.uniqueId()) (*thing)->setUniqueId(fragmentAttribute(*uniqueId));
    return thing;
}

} // namespace

std::expected<std::shared_ptr<Thing>, DecodingError> Thing::init(const ThingAPI::ThingFragment& fragment)
{
    return thingWithUniqueId(fragment);
}

std::expected<std::shared_ptr<Thing>, DecodingError> Thing::init(const ThingAPI::ThingViewFragment& fragment)
{
    auto thing = thingWithUniqueId(fragment);
    if (!thing) return thing;
    // Metadata and its attribute list must both read; each attribute contributes only its
    // AttributeFragment spread, and the whole list becomes the thing's attributes dictionary in
    // one set.
    const auto metadata = fragment.metadata();
    if (!metadata) return std::unexpected(metadata.error());
    const auto attributes = metadata->attributes();
    if (!attributes) return std::unexpected(attributes.error());
    std::vector<ThingAPI::AttributeFragment> fragments;
    fragments.reserve(attributes->size());
    for (const auto& attribute : *attributes) fragments.push_back(attribute.fragments().attributeFragment());
    (*thing)->setAttributes(localizedDictionary(fragments));
    return thing;
}

std::expected<std::shared_ptr<Thing>, DecodingError> Thing::init(const ThingAPI::ThingShapeFragment& fragment)
{
    auto thing = thingCommonFields(fragment);
    // The null check is needed because a shape without a readable name yields success holding a
    // null pointer.
    if (thing && *thing) (*thing)->setExternalId(fragment.externalId());
    return thing;
}

} // namespace plexa
