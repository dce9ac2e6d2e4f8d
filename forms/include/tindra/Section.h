#pragma once
// A named list of components, shown as one section of the form screen.
// A section lives in a std::shared_ptr; it points to its form weakly.

#include "tindra/Component.h"
#include "tindra/OwnedCollection.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tindra {

class Form;

class Section : public OwnedCollection<Component, Section>, public std::enable_shared_from_this<Section> {
 public:
  Section() = default;
  explicit Section(std::optional<std::string> withName) : name_(std::move(withName)) {}
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

  static std::shared_ptr<Section> make(std::optional<std::string> withName = std::nullopt) {
    return std::make_shared<Section>(std::move(withName));
  }
  // `component` linked to the section and appended `count` times.
  static std::shared_ptr<Section> make(const std::shared_ptr<Component>& component, std::size_t count);
  // The components, appended as append(contentsOf:) does.
  static std::shared_ptr<Section> make(std::vector<std::shared_ptr<Component>> components);

  const std::optional<std::string>& name() const { return name_; }
  void setName(std::optional<std::string> name) { name_ = std::move(name); }
  std::shared_ptr<Form> form() const { return form_.lock(); }
  void setForm(const std::shared_ptr<Form>& form) { form_ = form; }

  using OwnedCollection::index;
  // The section's position in its form; none without a form or when the
  // form does not hold it.
  std::optional<std::size_t> index() const;

  // Every component validated, in order; their errors in that order.
  std::vector<ValidationError> validate();
  void reset();
  bool hasChanges() const;

  static void link(Component& component, const std::shared_ptr<Section>& section) { component.setSection(section); }

 private:
  std::optional<std::string> name_;
  std::weak_ptr<Form> form_;
};

// section << component: Section::append; returns the section.
const std::shared_ptr<Section>& operator<<(const std::shared_ptr<Section>& section, std::shared_ptr<Component> component);

}  // namespace tindra
