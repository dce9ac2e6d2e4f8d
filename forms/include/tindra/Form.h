#pragma once
// A form: a title, a display mode fixed at construction, and its sections.
// A form lives in a std::shared_ptr and owns its sections, which own their
// components; nothing points up strongly, so dropping the form frees them.
//
// Assembling: `form << section` appends a section; `form << component`
// appends the component to the last section, first creating an unnamed
// section when the form has none. Both return the form, so they chain.

#include "tindra/OwnedCollection.h"
#include "tindra/Section.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tindra {

enum class DisplayMode { editing, preview };

class Form : public OwnedCollection<Section, Form>, public std::enable_shared_from_this<Form> {
 public:
  Form() = default;
  Form(std::optional<std::string> withTitle, DisplayMode mode) : title_(std::move(withTitle)), mode_(mode) {}
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  static std::shared_ptr<Form> make(std::optional<std::string> withTitle = std::nullopt, DisplayMode mode = DisplayMode::editing) {
    return std::make_shared<Form>(std::move(withTitle), mode);
  }
  // `section` linked to the form and appended `count` times.
  static std::shared_ptr<Form> make(const std::shared_ptr<Section>& section, std::size_t count);
  // The sections, appended as append(contentsOf:) does.
  static std::shared_ptr<Form> make(std::vector<std::shared_ptr<Section>> sections);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  DisplayMode mode() const { return mode_; }

  // Every component, section by section, in order.
  std::vector<std::shared_ptr<Component>> components() const;

  // The last-section rule of `form << component`.
  void appendToLastSection(const std::shared_ptr<Component>& component);

  // Every component validated once, in display order; their errors in that order.
  std::vector<ValidationError> validate();
  void reset();
  bool hasChanges() const;

  static void link(Section& section, const std::shared_ptr<Form>& form) { section.setForm(form); }

 private:
  std::optional<std::string> title_;
  DisplayMode mode_ = DisplayMode::editing;
};

const std::shared_ptr<Form>& operator<<(const std::shared_ptr<Form>& form, std::shared_ptr<Section> section);
const std::shared_ptr<Form>& operator<<(const std::shared_ptr<Form>& form, std::shared_ptr<Component> component);

}  // namespace tindra
