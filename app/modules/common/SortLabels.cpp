/*
 * Builds the readable labels of the list orders by looking up fixed string keys in the localized
 * table at call time. A direction maps to its ascending or descending key. An order maps its case
 * to a key name, localizes that name, and appends its direction's label with no separator.
 */
#include "modules/common/SortLabels.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/SortViewController.h"

#include "services/thing/ThingSort.h"

namespace halvane {

// Any direction other than asc reads the descending text.
std::string label(plexa::SortableDirection direction) {
  return localized(direction == plexa::SortableDirection::asc ? "THINGS_SORT_ASC" : "THINGS_SORT_DESC");
}

namespace {

// A sort key's text immediately followed by its direction's.
std::string sortKeyed(const char* key, plexa::SortableDirection direction) { return localized(key) + label(direction); }

// Returns a key name, not text; sortKeyed localizes it. The name and creation-date keys are the
// same ones the shape order's cases use.
const char* sortKeyText(plexa::ThingSort::Case kind) {
  switch (kind) {
    case plexa::ThingSort::Case::name: return "THINGS_SORT_BY_NAME";
    case plexa::ThingSort::Case::uniqueId: return "THINGS_SORT_BY_UNIQUEID";
    case plexa::ThingSort::Case::creationDate: return "THINGS_SORT_BY_CREATIONDATE";
  }
  // Reached only for a value outside the listed cases, which falls back to the generic sort key.
  return "THINGS_SORT";
}

const char* sortKeyText(plexa::ThingShapeSort::Case kind) {
  switch (kind) {
    case plexa::ThingShapeSort::Case::name: return "THINGS_SORT_BY_NAME";
    case plexa::ThingShapeSort::Case::externalId: return "THINGS_SORT_BY_EXTERNALID";
    case plexa::ThingShapeSort::Case::creationDate: return "THINGS_SORT_BY_CREATIONDATE";
  }
  return "THINGS_SORT";
}

}  // namespace

std::string sortCancelTitle() { return localized("COMMON_DIALOG_CANCEL_BUTTON"); }

std::string label(const plexa::ThingSort& sort) { return sortKeyed(sortKeyText(sort.kind()), sort.direction()); }

std::string label(const plexa::ThingShapeSort& sort) { return sortKeyed(sortKeyText(sort.kind()), sort.direction()); }

}  // namespace halvane
