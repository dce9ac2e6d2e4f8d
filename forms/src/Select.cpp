/*
 * Shows a choice field as a row with its label and the label of the chosen value, and on tap opens
 * a list screen with one checkable row per choice. The list screen rebuilds its whole form in
 * reloadChoices, from all choices or, while searching, from the filtered ones. Choosing a row
 * writes the value to the component, redraws the component's row and closes the list by popping or
 * dismissing. When the component is searchable, search filters by a case-insensitive substring of
 * either the value or the label.
 */
#include "tindra/Select.h"

#include "platform/foundation/TextCase.h"
#include "platform/ui/NavigationController.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "tindra/SimpleComponents.h"

namespace tindra {

SelectCell::SelectCell() {
  addSubview(label_);
  addSubview(selectedValueLabel_);
}

void SelectCell::setup() {
  EditableCell::setup();
  const auto shown = component();
  if (!shown) return;
  showFieldLabel(*label_, *shown);
  std::string title;
  // The title stays empty when no value is set or no choice carries it; the first matching choice
  // wins.
  if (shown->value())
    for (const auto& choice : shown->values())
      if (choice->value() == *shown->value()) {
        title = choice->label();
        break;
      }
  selectedValueLabel_->setText(title);
}

void SelectCell::didSelect() {
  const auto shown = component();
  if (!shown) return logMissingComponent("SelectCell", "didSelect");
  // The row is deselected even when the field is read-only, and in that case nothing opens.
  shown->deselect(true);
  if (!shown->editable()) return;
  const auto screen = formViewController();
  if (!screen) return;
  auto choices = std::make_shared<SelectFormViewController>();
  choices->setComponent(shown);
  choices->setValues(shown->values());
  // A screen inside a navigation stack pushes the list; otherwise the list is presented modally,
  // and select closes it the matching way.
  if (auto* navigation = screen->navigationController())
    navigation->pushViewController(choices, true);
  else
    screen->present(choices, true);
}

SelectFormViewController::SelectFormViewController() = default;

void SelectFormViewController::viewDidLoad() {
  FormViewController::viewDidLoad();
  setTitle(component_ ? component_->label() : std::string());
  if (component_ && component_->isSearchable()) {
    navigationItem().searchController = searchController_;
    navigationItem().hidesSearchBarWhenScrolling = false;
    // shared_from_this requires the screen to be owned by a shared pointer, as didSelect does; the
    // search controller gets weak references, so it does not keep the screen alive.
    const auto self = std::static_pointer_cast<SelectFormViewController>(shared_from_this());
    searchController_->setSearchResultsUpdater(std::weak_ptr<platform::SearchResultsUpdating>(self));
    searchController_->setDelegate(std::weak_ptr<platform::SearchControllerDelegate>(self));
    searchController_->setObscuresBackgroundDuringPresentation(false);
    searchController_->searchBar().setPlaceholder("Search");
    searchController_->searchBar().setTintColor(platform::Color::white(1, 1));
    searchController_->searchBar().setBarStyle(platform::BarStyle::default_);
  }
  reloadChoices();
}

void SelectFormViewController::reloadChoices() {
  // All rows are removed first, so each reload shows only the current source.
  form()->removeAll(false);
  auto section = Section::make(component_ ? std::optional<std::string>(component_->label()) : std::nullopt);
  const auto& source = searchController_->isActive() ? filteredValues_ : values_;
  // The rows hold the screen weakly: a screen left by "back" is freed.
  const std::weak_ptr<SelectFormViewController> weak = std::static_pointer_cast<SelectFormViewController>(shared_from_this());
  for (const auto& choice : source) {
    auto row = LabelComponent::make(choice->label());
    row->setIsSelectable(true);
    // A row is checked when its value equals the component's value; with no component, no row is
    // checked.
    row->setIsSelected(component_ && component_->value() == choice->value());
    row->setBlockOnCellSelected([weak, value = choice->value()] {
      if (const auto screen = weak.lock()) screen->select(value);
    });
    section << row;
  }
  form() << section;
  if (tableView()) tableView()->reloadData();
}

void SelectFormViewController::select(const std::string& value) {
  // A second tap while the screen closes would close the calling screen.
  if (picked_) return;
  picked_ = true;
  if (component_) {
    component_->setValue(value);
    component_->reload(platform::TableViewRowAnimation::none);
  }
  if (auto* navigation = navigationController())
    navigation->popViewController(true);
  else
    dismiss(true);
}

void SelectFormViewController::updateSearchResults(platform::SearchController& searchController) {
  // A cancelled search clears the field: no text reads as the empty text,
  // which keeps every choice.
  const auto text = searchController.searchBar().text().value_or(std::string());
  // Unchanged text skips rebuilding the rows. Example: typing "Ab" gives the needle "ab", which
  // keeps a choice with value "x1" and label "Cab".
  if (lastSearchString_ == text) return;
  lastSearchString_ = text;
  const auto needle = platform::lowercased(text);
  filteredValues_.clear();
  for (const auto& choice : values_) {
    // The value is tried before the title; each choice is listed once.
    if (needle.empty() || platform::lowercased(choice->value()).find(needle) != std::string::npos ||
        platform::lowercased(choice->label()).find(needle) != std::string::npos)
      filteredValues_.push_back(choice);
  }
  reloadChoices();
}

void SelectFormViewController::didPresentSearchController(platform::SearchController&) {
  if (tableView()) tableView()->reloadData();
}

void SelectFormViewController::didDismissSearchController(platform::SearchController&) {
  if (tableView()) tableView()->reloadData();
}

}  // namespace tindra
