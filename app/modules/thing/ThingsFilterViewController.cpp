/*
 * Builds the thing filter form in `viewDidLoad`: the name and unique-id text fields, the pairing
 * selector and, when a filter carries metadata, that metadata shown read-only. Each editable field
 * holds only a weak reference to the screen. On change, it copies the current filters, uses
 * `replaceCriterion` to drop every filter that sets its own criterion and add the new one, then
 * stores the list and refreshes the title. Filters for other criteria, including metadata and
 * workspace, pass through unchanged.
 */
#include "modules/thing/ThingsFilterViewController.h"

#include <algorithm>
#include <utility>

#include "modules/common/ErrorTexts.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "tindra/Select.h"

namespace halvane {

namespace thingfilters {

namespace {
}  // namespace

void replaceCriterion(std::vector<plexa::ThingFilter>& filters, const Criterion& criterion, std::optional<plexa::ThingFilter> added) {
  // Every matching filter is removed, so duplicates for one criterion collapse into the single
  // added filter.
  std::erase_if(filters, criterion);
  if (added) filters.push_back(std::move(*added));
}

std::optional<std::string> firstText(const std::vector<plexa::ThingFilter>& filters,
                                     const std::function<const std::optional<std::string>&(const plexa::ThingFilter&)>& text) {
  // Returns a copy of the first text found, or nothing when no filter sets it.
  const auto found = std::find_if(filters.begin(), filters.end(), [&](const plexa::ThingFilter& filter) { return text(filter).has_value(); });
  return found != filters.end() ? text(*found) : std::nullopt;
}

void addTextCriterion(FilterViewController<plexa::ThingFilter>& screen, const char* labelKey,
                      const std::function<const std::optional<std::string>&(const plexa::ThingFilter&)>& text,
                      const std::function<plexa::ThingFilter(std::string)>& make) {
  // The same localized text serves as the label and the placeholder.
  const std::string label = localized(labelKey);
  const auto initial = firstText(screen.filters(), text);
  // The change handler keeps only a weak reference, so the field does not keep the screen alive;
  // once the screen is gone, edits are ignored.
  std::weak_ptr<FilterViewController<plexa::ThingFilter>> weak =
      std::static_pointer_cast<FilterViewController<plexa::ThingFilter>>(screen.shared_from_this());
  auto field = tindra::FieldComponent::make(label, std::nullopt, [&](tindra::FieldComponent& component) {
                 component.setPlaceholder(label);
                 component.setValue(initial);
               })->onChange([weak, text, make](tindra::FieldComponent& component) {
    auto self = weak.lock();
    if (!self) return;
    // The handler works on a copy and stores the whole list back with `setFilters`.
    auto filters = self->filters();
    const auto& value = component.value();
    // The criterion is "this field's text is set", so the name field never touches unique-id
    // filters and the reverse. An empty or cleared text removes the criterion without adding a
    // filter.
    replaceCriterion(
        filters, [&](const plexa::ThingFilter& filter) { return text(filter).has_value(); },
        value && !value->empty() ? std::optional(make(*value)) : std::nullopt);
    self->setFilters(std::move(filters));
    self->updateTitle();
  });
  // Fields appear in the order they are added: name, unique id, then pairing.
  screen.form() << field;
}

}  // namespace thingfilters

// The three pairing choices are identified by these keys, "pair", "unpair" and "all".
ThingsFilterViewController::ThingsFilterViewController()
    : kPAIRED_OBJECT_KEY("pair"), kUNPAIRED_OBJECT_KEY("unpair"), kALL_OBJECT_KEY("all") {}

ThingsFilterViewController::ThingsFilterViewController(std::shared_ptr<tindra::Form> form)
    : FilterViewController<plexa::ThingFilter>(std::move(form)), kPAIRED_OBJECT_KEY("pair"), kUNPAIRED_OBJECT_KEY("unpair"), kALL_OBJECT_KEY("all") {}

void ThingsFilterViewController::viewDidLoad() {
  FilterViewController<plexa::ThingFilter>::viewDidLoad();
  thingfilters::addTextCriterion(
      *this, "THINGS_FILTER_BY_NAME", [](const plexa::ThingFilter& filter) -> const std::optional<std::string>& { return filter.name_like(); },
      [](std::string value) { return plexa::ThingFilter({.name_like = std::move(value)}); });
  thingfilters::addTextCriterion(
      *this, "THINGS_FILTER_BY_UNIQUE_ID",
      [](const plexa::ThingFilter& filter) -> const std::optional<std::string>& { return filter.uniqueId_like(); },
      [](std::string value) { return plexa::ThingFilter({.uniqueId_like = std::move(value)}); });

  const auto& current = filters();
  const auto paired = std::find_if(current.begin(), current.end(), [](const plexa::ThingFilter& filter) { return filter.vxcode_exists().has_value(); });
  // With no vxcode_exists filter the selector starts on "all"; true maps to "pair" and false to
  // "unpair".
  const std::string initial = paired == current.end() ? kALL_OBJECT_KEY : (*paired->vxcode_exists() ? kPAIRED_OBJECT_KEY : kUNPAIRED_OBJECT_KEY);
  std::weak_ptr<ThingsFilterViewController> weak = std::static_pointer_cast<ThingsFilterViewController>(shared_from_this());
  auto pairing = tindra::SelectComponent::make(localized("THINGS_FILTER_BY_PAIRING"), kALL_OBJECT_KEY, [&](tindra::SelectComponent& component) {
                   component.setValues({std::make_shared<tindra::StringSelectableValue>(localized("THINGS_FILTER_BY_PAIRING_ALL"), kALL_OBJECT_KEY),
                                        std::make_shared<tindra::StringSelectableValue>(localized("THINGS_FILTER_BY_PAIRING_PAIRED"), kPAIRED_OBJECT_KEY),
                                        std::make_shared<tindra::StringSelectableValue>(localized("THINGS_FILTER_BY_PAIRING_UNPAIRED"),
                                                                                        kUNPAIRED_OBJECT_KEY)});
                   component.setValue(initial);
                 })->onChange([weak](tindra::SelectComponent& component) {
    auto self = weak.lock();
    if (!self) return;
    auto filters = self->filters();
    std::optional<plexa::ThingFilter> added;
    // "all", an empty value or any unknown value leaves `added` empty. The pairing filter is then
    // just removed, so "all" means no pairing criterion at all.
    if (const auto& value = component.value(); value && !value->empty()) {
      if (*value == self->kPAIRED_OBJECT_KEY) {
        added = plexa::ThingFilter({.vxcode_exists = true});
      } else if (*value == self->kUNPAIRED_OBJECT_KEY) {
        added = plexa::ThingFilter({.vxcode_exists = false});
      }
    }
    thingfilters::replaceCriterion(
        filters, [](const plexa::ThingFilter& filter) { return filter.vxcode_exists().has_value(); }, std::move(added));
    self->setFilters(std::move(filters));
    self->updateTitle();
  });
  form() << pairing;

  const auto withMetadata = std::find_if(current.begin(), current.end(), [](const plexa::ThingFilter& filter) { return filter.metadata().has_value(); });
  // The metadata fields are read-only and have no change handler, so the metadata filter survives
  // every edit made in this form.
  if (withMetadata != current.end()) {
    const auto metadata = *withMetadata->metadata();
    auto section = std::make_shared<tindra::Section>(localized("THING_ATTRIBUTE"));
    // The first metadata filter found supplies one field for its key and one for its value.
    for (const auto& [labelKey, value] : {std::pair{"KEY", metadata.key()}, std::pair{"VALUE", metadata.value()}}) {
      const std::string label = localized(labelKey);
      section << tindra::FieldComponent::make(label, value, [&](tindra::FieldComponent& component) {
        component.setPlaceholder(label);
        component.setEditable(false);
      });
    }
    form() << section;
  }
  // Reloads the table once the whole form is built.
  if (auto table = tableView()) table->reloadData();
}

}  // namespace halvane
