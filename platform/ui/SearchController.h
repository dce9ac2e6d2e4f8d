#pragma once
// A search field for a list screen: activating it and each change of its
// text ask the results updater to update; the delegate hears the search
// being presented and dismissed.

#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class SearchController;

enum class BarStyle { default_, black };

class SearchBar : public View {
 public:
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle style) { barStyle_ = style; }
  // The search controller whose bar this is, while it lives.
  SearchController* controller() const { return controller_; }

 private:
  friend class SearchController;
  SearchController* controller_ = nullptr;
  std::optional<std::string> text_;
  std::string placeholder_;
  BarStyle barStyle_ = BarStyle::default_;
};

class SearchResultsUpdating {
 public:
  virtual ~SearchResultsUpdating() = default;
  virtual void updateSearchResults(SearchController& searchController) = 0;
};

class SearchControllerDelegate {
 public:
  virtual ~SearchControllerDelegate() = default;
  virtual void willPresentSearchController(SearchController&) {}
  virtual void didPresentSearchController(SearchController&) {}
  virtual void willDismissSearchController(SearchController&) {}
  virtual void didDismissSearchController(SearchController&) {}
};

class SearchController {
 public:
  SearchController() : searchBar_(std::make_shared<SearchBar>()) { searchBar_->controller_ = this; }
  ~SearchController() { searchBar_->controller_ = nullptr; }
  SearchController(const SearchController&) = delete;
  SearchController& operator=(const SearchController&) = delete;

  SearchBar& searchBar() { return *searchBar_; }
  const std::shared_ptr<SearchBar>& searchBarView() const { return searchBar_; }
  bool isActive() const { return active_; }
  // Presents or dismisses the search (delegate will and did around it); the
  // updater is asked on activation and, once the text is cleared, on
  // dismissal.
  void setActive(bool active);
  void dismiss(bool animated, std::function<void()> completion = {});
  void setSearchResultsUpdater(std::weak_ptr<SearchResultsUpdating> updater) { updater_ = std::move(updater); }
  void setDelegate(std::weak_ptr<SearchControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  bool obscuresBackgroundDuringPresentation() const { return obscuresBackground_; }
  void setObscuresBackgroundDuringPresentation(bool obscures) { obscuresBackground_ = obscures; }
  bool definesPresentationContext() const { return definesPresentationContext_; }
  void setDefinesPresentationContext(bool defines) { definesPresentationContext_ = defines; }

  // The user types into the field (activating the search first): the text
  // becomes `text` and the updater is asked.
  void type(std::string text);

 private:
  void updateResults();

  std::shared_ptr<SearchBar> searchBar_;
  bool active_ = false;
  bool obscuresBackground_ = true;
  bool definesPresentationContext_ = false;
  std::weak_ptr<SearchResultsUpdating> updater_;
  std::weak_ptr<SearchControllerDelegate> delegate_;
};

}  // namespace platform
