#pragma once
// The paged list with filters and sorts: a header bar above the table with
// a filter action (opening the list's filter screen, badged with the number
// of filters) and a sort action (opening the sort chooser, titled with the
// chosen orders). Every request, plain or search, goes through one
// operation that receives the conjunction of the default filters and the
// user's filters, and the chosen sorts. The search field's text becomes one
// more filter and stays among `filters` after the search. Main thread only.

#include "modules/common/ActionsHeaderTableView.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/FilterViewController.h"
#include "modules/common/PaginedTableViewController.h"
#include "modules/common/SortViewController.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvane {

namespace filtrable {

// The sort action's title: "THINGS_SORT" without sorts, else the labels
// joined by ", ".
std::string sortTitle(const std::vector<std::string>& labels);
// Presents `screen` inside a new navigation screen, animated.
void presentInNavigation(platform::ViewController& presenter, std::shared_ptr<platform::ViewController> screen);

}  // namespace filtrable

template <SectionPagined T, plexa::Filter F, class S>
  requires Labelisable<S> && plexa::Sortable<S>
class FiltrablePaginedTableViewController : public PaginedTableViewController<T> {
 public:
  using Base = PaginedTableViewController<T>;
  using typename Base::FetchCompletion;
  using Action = ActionsHeaderTableView::Action;

  const std::vector<F>& defaultFilters() const { return defaultFilters_; }
  void setDefaultFilters(std::vector<F> filters) { defaultFilters_ = std::move(filters); }
  const std::vector<F>& filters() const { return filters_; }
  void setFilters(std::vector<F> filters) { filters_ = std::move(filters); }
  const std::vector<S>& sorts() const { return sorts_; }
  void setSorts(std::vector<S> sorts) { sorts_ = std::move(sorts); }
  const std::shared_ptr<Action>& filterAction() const { return filterAction_; }
  void setFilterAction(std::shared_ptr<Action> action) { filterAction_ = std::move(action); }
  const std::shared_ptr<Action>& sortAction() const { return sortAction_; }
  void setSortAction(std::shared_ptr<Action> action) { sortAction_ = std::move(action); }
  const std::shared_ptr<ActionsHeaderTableView>& tableHeaderActions() const { return tableHeaderActions_; }
  void setTableHeaderActions(std::shared_ptr<ActionsHeaderTableView> bar) { tableHeaderActions_ = std::move(bar); }

  // A subclass answers a new filter screen (or sort chooser) at each read.
  virtual std::shared_ptr<FilterViewController<F>> filterViewController() { return nullptr; }
  virtual std::shared_ptr<SortViewController<S>> sortViewController() { return nullptr; }

  // Drops empty text-search filters, then badges and titles the actions.
  virtual void updateHeaderActions() {
    std::erase_if(filters_, [](const F& filter) {
      if (!filter.isSearchFilter()) return false;
      const std::optional<std::string> text = filter.searchText();
      return !text || text->empty();
    });
    if (filterAction_) filterAction_->badge = badge();
    if (sortAction_) {
      std::vector<std::string> labels;
      for (const auto& sort : sorts_) labels.push_back(label(sort));
      sortAction_->title = filtrable::sortTitle(labels);
    }
    if (tableHeaderActions_) tableHeaderActions_->collectionView()->reloadData();
  }

  // Subclasses send their request with the conjunction of every filter and
  // the sorts, and call `completion` as the base list expects.
  virtual std::shared_ptr<plexa::Cancellable> fetch(plexa::Page /*page*/, const F& /*filters*/, const std::vector<S>& /*sorts*/,
                                                    FetchCompletion /*completion*/) {
    return nullptr;
  }

  virtual void openFilterViewController() {
    auto screen = filterViewController();
    if (!screen) return;
    screen->setFilters(filters_);
    screen->setOnNewFilterValidated([weak = weakFiltrable()](std::vector<F> filters) {
      if (auto self = weak.lock()) self->filtersValidated(std::move(filters));
    });
    filtrable::presentInNavigation(*this, std::move(screen));
  }

  virtual void openSortViewController() {
    auto chooser = sortViewController();
    if (!chooser) return;
    chooser->setOnNewSortValidated([weak = weakFiltrable()](std::vector<S> sorts) {
      auto self = weak.lock();
      if (!self) return;
      self->sorts_ = std::move(sorts);
      self->reload();
      self->updateHeaderActions();
    });
    this->present(std::move(chooser), true);
  }

  std::shared_ptr<plexa::Cancellable> fetch(plexa::Page page, FetchCompletion completion) override {
    return fetch(page, F(std::optional<std::vector<F>>(requestFilters())), sorts_, std::move(completion));
  }

  // The text becomes the one text-search filter of `filters`; the request
  // keeps it even when it is empty and updateHeaderActions drops it.
  std::shared_ptr<plexa::Cancellable> fetch(const std::string& search, plexa::Page page, FetchCompletion completion) override {
    std::erase_if(filters_, [](const F& filter) { return filter.isSearchFilter(); });
    filters_.push_back(F::filter(search));
    auto all = requestFilters();
    updateHeaderActions();
    return fetch(page, F(std::optional<std::vector<F>>(std::move(all))), sorts_, std::move(completion));
  }

  void viewDidLoad() override {
    Base::viewDidLoad();
    std::vector<std::shared_ptr<Action>> actions;
    auto weak = weakFiltrable();
    if (filterViewController()) {
      filterAction_ = std::make_shared<Action>(localized("THINGS_FILTER"), "icon_filter", badge(), [weak] {
        if (auto self = weak.lock()) self->openFilterViewController();
      });
      actions.push_back(filterAction_);
    }
    if (sortViewController()) {
      sortAction_ = std::make_shared<Action>(localized("THINGS_SORT"), "icon_sort", std::nullopt, [weak] {
        if (auto self = weak.lock()) self->openSortViewController();
      });
      actions.push_back(sortAction_);
    }
    tableHeaderActions_ = ActionsHeaderTableView::init(std::move(actions),
                                                       platform::Rect(0, 0, this->view()->frame().size.width, ActionsHeaderTableView::height));
    if (auto table = this->tableView()) table->setTableHeaderView(tableHeaderActions_);
    updateHeaderActions();
  }

 private:
  std::weak_ptr<FiltrablePaginedTableViewController> weakFiltrable() {
    return std::static_pointer_cast<FiltrablePaginedTableViewController>(this->shared_from_this());
  }

  std::optional<int> badge() const {
    return filters_.empty() ? std::nullopt : std::optional<int>(static_cast<int>(filters_.size()));
  }

  // The default filters, then the user's.
  std::vector<F> requestFilters() const {
    std::vector<F> all = defaultFilters_;
    all.insert(all.end(), filters_.begin(), filters_.end());
    return all;
  }

  void filtersValidated(std::vector<F> filters) {
    filters_ = std::move(filters);
    const auto found = std::find_if(filters_.begin(), filters_.end(), [](const F& filter) { return filter.isSearchFilter(); });
    this->searchController()->searchBar().setText(found != filters_.end() ? std::optional<std::string>(found->searchText())
                                                                         : std::nullopt);
    this->reload();
    updateHeaderActions();
  }

  std::vector<F> defaultFilters_;
  std::vector<F> filters_;
  std::vector<S> sorts_;
  std::shared_ptr<Action> filterAction_;
  std::shared_ptr<Action> sortAction_;
  std::shared_ptr<ActionsHeaderTableView> tableHeaderActions_;
};

}  // namespace halvane
