/*
 * Adds two text criteria to the generic filter form after its own setup, then reloads the table so
 * their rows appear. Each criterion pairs a getter that reads its field from the current filter
 * with a maker that builds a filter holding only that field.
 */
#include "modules/thing/ThingShapesFilterViewController.h"

#include <utility>

#include "modules/thing/ThingsFilterViewController.h"

namespace halvane {

void ThingShapesFilterViewController::viewDidLoad() {
  FilterViewController<plexa::ThingFilter>::viewDidLoad();
  thingfilters::addTextCriterion(
      *this, "THINGS_FILTER_BY_NAME", [](const plexa::ThingFilter& filter) -> const std::optional<std::string>& { return filter.name_like(); },
      [](std::string value) { return plexa::ThingFilter({.name_like = std::move(value)}); });
  thingfilters::addTextCriterion(
      *this, "THINGS_FILTER_BY_EXTERNAL_ID",
      [](const plexa::ThingFilter& filter) -> const std::optional<std::string>& { return filter.externalId_like(); },
      [](std::string value) { return plexa::ThingFilter({.externalId_like = std::move(value)}); });
  if (auto table = tableView()) table->reloadData();
}

}  // namespace halvane
