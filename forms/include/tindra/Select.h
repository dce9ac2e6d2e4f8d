#pragma once
// A select field: one row showing the label and the chosen choice's title;
// a tap opens a choice screen listing every choice as a tickable label row,
// with a search field when asked. A pick stores the choice's value, redraws
// the field's row and closes the choice screen.

#include "platform/ui/Label.h"
#include "platform/ui/SearchController.h"
#include "tindra/Cell.h"
#include "tindra/ComponentType.h"
#include "tindra/Editable.h"
#include "tindra/FormViewController.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tindra {

// What a choice offers: the text shown and the value stored when picked.
template <std::equality_comparable V>
class SelectableValue {
 public:
  using Value = V;
  virtual ~SelectableValue() = default;
  virtual const std::string& label() const = 0;
  virtual const V& value() const = 0;
};

// A choice of text values. Immutable.
class StringSelectableValue : public SelectableValue<std::string> {
 public:
  StringSelectableValue(std::string title, std::string value) : _title(std::move(title)), _value(std::move(value)) {}
  // init(value:): the value is also the title.
  explicit StringSelectableValue(std::string value) : _title(value), _value(std::move(value)) {}
  const std::string& label() const override { return _title; }
  const std::string& value() const override { return _value; }

 private:
  std::string _title;
  std::string _value;
};

using Choices = std::vector<std::shared_ptr<StringSelectableValue>>;

class SelectComponent : public XibComponentType<SelectComponent, BaseEditable<std::string>> {
 public:
  using XibComponentType::XibComponentType;
  // init(withLabel:values:)
  static std::shared_ptr<SelectComponent> make(std::string label, Choices values) {
    auto component = XibComponentType::make(std::move(label));
    component->setValues(std::move(values));
    return component;
  }
  using XibComponentType::make;

  static constexpr const char* cellName = "SelectCell";
  const Choices& values() const { return values_; }
  void setValues(Choices values) { values_ = std::move(values); }
  bool isSearchable() const { return isSearchable_; }
  void setIsSearchable(bool searchable) { isSearchable_ = searchable; }

 private:
  Choices values_;
  bool isSearchable_ = true;
};

class SelectCell : public EditableCell<SelectComponent> {
 public:
  SelectCell();
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::Label>& selectedValueLabel() const { return selectedValueLabel_; }
  void setup() override;
  // Opens the choice screen through the form screen that shows the cell.
  void didSelect() override;

 private:
  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::Label> selectedValueLabel_ = std::make_shared<platform::Label>();
};

class SelectFormViewController : public FormViewController,
                                 public platform::SearchResultsUpdating,
                                 public platform::SearchControllerDelegate {
 public:
  SelectFormViewController();

  const std::shared_ptr<SelectComponent>& component() const { return component_; }
  void setComponent(std::shared_ptr<SelectComponent> component) { component_ = std::move(component); }
  const Choices& values() const { return values_; }
  void setValues(Choices values) { values_ = std::move(values); }
  const Choices& filteredValues() const { return filteredValues_; }
  const std::optional<std::string>& lastSearchString() const { return lastSearchString_; }
  const std::shared_ptr<platform::SearchController>& searchController() const { return searchController_; }

  void viewDidLoad() override;
  // Rebuilds the one section of choices from the filtered or all values.
  virtual void reloadChoices();
  // Stores `value` and closes the screen; only the first pick counts.
  virtual void select(const std::string& value);

  void updateSearchResults(platform::SearchController& searchController) override;
  void didPresentSearchController(platform::SearchController&) override;
  void didDismissSearchController(platform::SearchController&) override;

 private:
  std::shared_ptr<SelectComponent> component_;
  Choices values_;
  Choices filteredValues_;
  std::optional<std::string> lastSearchString_;
  std::shared_ptr<platform::SearchController> searchController_ = std::make_shared<platform::SearchController>();
  bool picked_ = false;
};

}  // namespace tindra
