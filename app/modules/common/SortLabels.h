#pragma once
// The readable labels of the list orders: a direction's label, and an
// order's key label immediately followed by its direction's. Texts come
// from the main strings table when the label is read.

#include "services/common/Page.h"

#include <concepts>
#include <string>

namespace plexa {
class ThingSort;
class ThingShapeSort;
}  // namespace plexa

namespace halvane {

std::string label(plexa::SortableDirection direction);
std::string label(const plexa::ThingSort& sort);
std::string label(const plexa::ThingShapeSort& sort);

// A value with a readable label: `label(value)`.
template <class T>
concept Labelisable = requires(const T& value) {
  { label(value) } -> std::convertible_to<std::string>;
};

}  // namespace halvane
