/*
 * Builds and drives the two container levels of a form: a Section holds components and a Form
 * holds sections, and both forward validate, reset and hasChanges to their elements through the
 * shared templates below. The factories create an empty container with make() and then append,
 * either a whole list or the same element count times. The << operators append and return the same
 * shared pointer, so appends chain. A component streamed into a form goes to its last section, and
 * a new section is made when the form has none.
 */
#include "tindra/Form.h"
#include "tindra/Section.h"

#include <algorithm>
#include <iterator>

namespace tindra {

namespace {

// A section over its components and a form over its sections: every
// element, in order, and the errors in that order.
template <class Elements>
std::vector<ValidationError> validateEach(const Elements& elements) {
  // Every element is validated even after one fails, so all errors are gathered; [e1] from the
  // first element and [e2, e3] from the second give [e1, e2, e3].
  std::vector<ValidationError> errors;
  for (const auto& element : elements) {
    auto found = element->validate();
    errors.insert(errors.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return errors;
}

template <class Elements>
void resetEach(const Elements& elements) {
  for (const auto& element : elements) element->reset();
}

// Stops at the first element with changes.
template <class Elements>
bool anyHasChanges(const Elements& elements) {
  return std::any_of(elements.begin(), elements.end(), [](const auto& element) { return element->hasChanges(); });
}

}  // namespace

// The same component pointer is appended count times; a count of 0 gives an empty section.
std::shared_ptr<Section> Section::make(const std::shared_ptr<Component>& component, std::size_t count) {
  auto section = make();
  for (std::size_t i = 0; i < count; ++i) section->append(component);
  return section;
}

std::shared_ptr<Section> Section::make(std::vector<std::shared_ptr<Component>> components) {
  auto section = make();
  section->append(std::move(components));
  return section;
}

std::optional<std::size_t> Section::index() const {
  const auto holder = form();
  // A section that no form holds has no index.
  return holder ? holder->index(this) : std::nullopt;
}

std::vector<ValidationError> Section::validate() { return validateEach(*this); }

void Section::reset() { resetEach(*this); }

bool Section::hasChanges() const { return anyHasChanges(*this); }

const std::shared_ptr<Section>& operator<<(const std::shared_ptr<Section>& section, std::shared_ptr<Component> component) {
  section->append(std::move(component));
  return section;
}

std::shared_ptr<Form> Form::make(const std::shared_ptr<Section>& section, std::size_t count) {
  auto form = make();
  for (std::size_t i = 0; i < count; ++i) form->append(section);
  return form;
}

std::shared_ptr<Form> Form::make(std::vector<std::shared_ptr<Section>> sections) {
  auto form = make();
  form->append(std::move(sections));
  return form;
}

// Sections are flattened in order, so sections of 2 and 3 components yield 5, starting with the
// first section's first component.
std::vector<std::shared_ptr<Component>> Form::components() const {
  std::vector<std::shared_ptr<Component>> all;
  for (const auto& section : *this) all.insert(all.end(), section->begin(), section->end());
  return all;
}

void Form::appendToLastSection(const std::shared_ptr<Component>& component) {
  if (!isEmpty()) {
    last()->append(component);
    return;
  }
  auto section = Section::make();
  section->append(component);
  append(std::move(section));
}

std::vector<ValidationError> Form::validate() { return validateEach(*this); }

void Form::reset() { resetEach(*this); }

bool Form::hasChanges() const { return anyHasChanges(*this); }

const std::shared_ptr<Form>& operator<<(const std::shared_ptr<Form>& form, std::shared_ptr<Section> section) {
  form->append(std::move(section));
  return form;
}

const std::shared_ptr<Form>& operator<<(const std::shared_ptr<Form>& form, std::shared_ptr<Component> component) {
  form->appendToLastSection(component);
  return form;
}

}  // namespace tindra
