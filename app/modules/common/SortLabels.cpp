#include "modules/common/SortLabels.h"
#include "modules/common/SortViewController.h"

#include "platform/foundation/Bundle.h"
#include "services/thing/ThingSort.h"

namespace halvane {

namespace {
std::string text(const char* key) { return platform::Bundle::main()->localizedString(key); }
}  // namespace

std::string label(plexa::SortableDirection direction) {
  return text(direction == plexa::SortableDirection::asc ? "THINGS_SORT_ASC" : "THINGS_SORT_DESC");
}

std::string label(const plexa::ThingSort& sort) {
  switch (sort.kind()) {
    case plexa::ThingSort::Case::name: return text("THINGS_SORT_BY_NAME") + label(sort.direction());
    case plexa::ThingSort::Case::uniqueId: return text("THINGS_SORT_BY_UNIQUEID") + label(sort.direction());
    case plexa::ThingSort::Case::creationDate: return text("THINGS_SORT_BY_CREATIONDATE") + label(sort.direction());
  }
  return label(sort.direction());
}

std::string sortCancelTitle() { return text("COMMON_DIALOG_CANCEL_BUTTON"); }

std::string label(const plexa::ThingShapeSort& sort) {
  switch (sort.kind()) {
    case plexa::ThingShapeSort::Case::name: return text("THINGS_SORT_BY_NAME") + label(sort.direction());
    case plexa::ThingShapeSort::Case::externalId: return text("THINGS_SORT_BY_EXTERNALID") + label(sort.direction());
    case plexa::ThingShapeSort::Case::creationDate: return text("THINGS_SORT_BY_CREATIONDATE") + label(sort.direction());
  }
  return label(sort.direction());
}

}  // namespace halvane
