#pragma once
// The typed cell bases. `Cell<T>` reads its component as a T; `EditableCell<T>`
// adds the set-up every value row shares: a preview form makes its
// components read-only for good, and the background and selection style
// follow `editable`.

#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tindra/BaseCell.h"
#include "tindra/Component.h"
#include "tindra/Form.h"
#include "tindra/Section.h"

#include <memory>

namespace tindra {

template <class T>
class Cell : public BaseCell {
 public:
  using BaseCell::BaseCell;

  // None when the cell shows no component or one of another type.
  virtual std::shared_ptr<T> component() const { return std::dynamic_pointer_cast<T>(baseComponant()); }
  virtual void setComponent(std::shared_ptr<T> component) { setBaseComponant(std::move(component)); }
  virtual void deselect() {
    if (const auto shown = component()) shown->deselect(true);
  }
};

// The label colour of a row: red while its component has validation errors.
inline platform::Color validationLabelColor(const Component& component) {
  return component.validationErrors().empty() ? platform::SystemColors::label() : platform::SystemColors::red();
}

// A row's label: the component's label in the validation colour.
inline void showFieldLabel(platform::Label& label, const Component& component) {
  label.setText(component.label());
  label.setTextColor(validationLabelColor(component));
}

// Logs a cell asked to work without a component of its type.
void logMissingComponent(const char* cell, const char* operation);

template <class T>
class EditableCell : public Cell<T> {
 public:
  using Cell<T>::Cell;

  void setup() override {
    const auto shown = this->component();
    if (!shown) return logMissingComponent("EditableCell", "setup");
    if (const auto section = shown->section())
      if (const auto form = section->form(); form && form->mode() == DisplayMode::preview) shown->setEditable(false);
    if (shown->editable()) {
      this->setBackgroundColor(platform::SystemColors::secondarySystemGroupedBackground());
      this->setSelectionStyle(platform::TableViewCellSelectionStyle::gray);
    } else {
      this->setBackgroundColor(platform::SystemColors::systemGray5());
      this->setSelectionStyle(platform::TableViewCellSelectionStyle::none);
    }
  }
};

}  // namespace tindra
