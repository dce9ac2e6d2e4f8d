/*
 * Ties a component to its table row. indexPath combines the section's place in the form with the
 * component's place in the section. deselect and reload act on the table view of the form screen,
 * found through the component's cell. The detail helpers log a field's value and refresh its cell
 * after validation or reset.
 */
#include "tindra/Component.h"

#include "platform/foundation/SystemLog.h"
#include "tindra/BaseCell.h"
#include "tindra/Editable.h"
#include "tindra/Form.h"
#include "tindra/FormViewController.h"
#include "tindra/Section.h"

namespace tindra {

std::optional<platform::IndexPath> Component::indexPath() const {
  const auto holder = section();
  if (!holder) return std::nullopt;
  const auto sectionPosition = holder->index();
  const auto rowPosition = holder->index(this);
  if (!sectionPosition || !rowPosition) return std::nullopt;
  // For example, section position 1 and row position 2 give IndexPath{1, 2}.
  return platform::IndexPath{static_cast<int>(*sectionPosition), static_cast<int>(*rowPosition)};
}

void Component::didSelect() {
  // Without a cell (a row never shown) only the callback runs.
  if (const auto cell = baseCell()) cell->didSelect();
  callComponentCallback(blockOnCellSelected());
}

void Component::deselect(bool animated) {
  const auto cell = baseCell();
  const auto screen = cell ? cell->formViewController() : nullptr;
  const auto path = indexPath();
  // A component with no cell, no form screen, no table or no place in the form is left untouched,
  // with no error.
  if (!screen || !screen->tableView() || !path) return;
  screen->tableView()->deselectRow(*path, animated);
}

void Component::reload(platform::TableViewRowAnimation with) {
  const auto cell = baseCell();
  const auto screen = cell ? cell->formViewController() : nullptr;
  const auto path = indexPath();
  if (!screen || !screen->tableView() || !path) return;
  screen->tableView()->reloadRows({*path}, with);
}

namespace detail {

void traceValue(const std::string& label, const std::string& description) {
  platform::SystemLog::notice("Value of field " + label + " : " + description + ".");
}

// The cell is looked up again for each call. The cell updates its validation state first, and
// setup then redraws it with that state.
void cellAfterValidation(const Component& component) {
  if (const auto cell = component.baseCell()) cell->onValidationChange();
  if (const auto cell = component.baseCell()) cell->setup();
}

void cellAfterReset(const Component& component) {
  if (const auto cell = component.baseCell()) cell->reset();
  if (const auto cell = component.baseCell()) cell->setup();
}

}  // namespace detail

}  // namespace tindra
