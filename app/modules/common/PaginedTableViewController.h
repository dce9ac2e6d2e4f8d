#pragma once
// The generic screen of one paged server collection in a table: pages of 50
// appended to a list model, the next page loaded when the user scrolls near
// the end, pull-to-refresh from the first page, a text search in the
// navigation bar with its own result model, a loading skeleton over the
// table while a first page loads, and an optional floating add button.
// Subclasses supply the requests, the cells and the reactions to selection
// and editing. Main thread only.
//
// Every request carries a generation number: a newer request (or a reset
// search) supersedes the running one, whose answer is then dropped. The
// completions handed to `load` and `search` all run once the latest request
// ends, with or without a page, and at once when there is nothing to fetch,
// so the refresh spinner and the skeleton never stay up for good.
//
// A subclass that overrides the cell operation `tableView(_:cellFor:at:)`
// hides the `tableView()` getter of the same name: it brings it back with
// `using PaginedTableViewController::tableView;`.

#include "modules/common/ActionButton.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/SectionPagined.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "services/common/Cancellable.h"
#include "services/common/Page.h"
#include "services/common/StoreError.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

namespace halvane {

namespace pagined {

inline constexpr int minimumItemsForMore = 20;
inline constexpr double loadMoreDistance = 150;

// The steps of the screen's set-up that do not depend on what it lists.
void setUpTable(platform::TableView& tableView, const std::shared_ptr<platform::ActivityIndicatorView>& footer,
                const std::shared_ptr<platform::RefreshControl>& refreshControl, const void* target, platform::Control::Action refresh);
void setUpSearch(platform::ViewController& screen, const std::shared_ptr<platform::SearchController>& searchController);
void setUpActionButton(platform::View& parent, const std::shared_ptr<ActionButton>& button, const void* target,
                       platform::Control::Action touched);
void styleNavigationBar(platform::ViewController& screen);
// The table of a scene: one table filling the view.
std::shared_ptr<platform::TableView> addSceneTable(platform::View& view);
// The name of the notification posted after a sign-in.
std::string userLoggedInName();
void logMissingTable();

// The answer handler of a page request: `completion` gets the page, or no
// page on a failure; then, unless the request was cancelled (a newer one
// replaced it), the error alert shows on `list` and its Cancel closes it.
// E: plexa::ServerError or plexa::StoreError.
template <class Item, class E>
std::function<void(std::expected<plexa::Pagined<Item>, E>)> pageCompletion(
    std::weak_ptr<platform::ViewController> list, std::function<void(std::shared_ptr<plexa::Pagined<Item>>)> completion,
    const ErrorTexts<E>& texts) {
  return [list = std::move(list), completion = std::move(completion), &texts](std::expected<plexa::Pagined<Item>, E> result) {
    if (result) return completion(std::make_shared<plexa::Pagined<Item>>(std::move(*result)));
    completion(nullptr);
    const auto& error = result.error();
    if constexpr (std::is_same_v<E, plexa::StoreError>) {
      const auto server = error.serverError();
      if (error.kind() == plexa::StoreError::Kind::server && server &&
          server->status() == plexa::ServerError::ServerErrorStatus::cancelled)
        return;
    } else {
      if (error.status() == plexa::ServerError::ServerErrorStatus::cancelled) return;
    }
    auto screen = list.lock();
    if (!screen) return;
    showErrorAlert(*screen, error, texts, [weak = std::weak_ptr<platform::ViewController>(screen)](platform::AlertAction&) {
      if (auto shown = weak.lock()) shown->dismiss(true);
    });
  };
}

}  // namespace pagined

template <SectionPagined T>
class PaginedTableViewController : public platform::ViewController,
                                   public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public platform::SearchResultsUpdating,
                                   public platform::SearchControllerDelegate {
 public:
  using Object = typename T::Object;
  using Page = plexa::Pagined<Object>;
  using FetchCompletion = std::function<void(std::shared_ptr<Page>)>;
  using Completion = std::function<void()>;
  using DeleteCompletion = std::function<void(bool deleted)>;

  PaginedTableViewController() = default;
  ~PaginedTableViewController() override {
    if (loggedInObservation_) platform::NotificationCenter::defaultCenter().removeObserver(*loggedInObservation_);
  }

  // --- Fields
  const std::shared_ptr<platform::ActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }
  std::shared_ptr<platform::TableView> tableView() const { return tableView_.lock(); }
  void setTableView(std::weak_ptr<platform::TableView> tableView) { tableView_ = std::move(tableView); }
  const std::shared_ptr<platform::RefreshControl>& refreshControl() const { return refreshControl_; }
  const std::shared_ptr<ActionButton>& actionButton() const { return actionButton_; }
  const std::shared_ptr<platform::SearchController>& searchController() const { return searchController_; }
  const T& objects() const { return objects_; }
  const T& filteredObjects() const { return filteredObjects_; }
  const std::optional<std::string>& lastSearchString() const { return lastSearchString_; }
  bool isLoading() const { return isLoading_; }
  void setLoading(bool loading) {
    isLoading_ = loading;
    if (loading) {
      activityIndicator_->startAnimating();
    } else {
      activityIndicator_->stopAnimating();
    }
  }
  const std::shared_ptr<plexa::Cancellable>& currentRequest() const { return currentRequest_; }

  // --- Overridable operations
  virtual bool isSearchEnabled() const { return true; }
  virtual bool isActionButtonEnabled() const { return false; }

  // Pull-to-refresh: the search again from its first page with the current
  // text ("" when none) while searching, else the plain list.
  virtual void refresh() {
    refreshControl_->beginRefreshing();
    if (isSearchActive()) {
      search(searchText(), true, endRefreshing());
    } else {
      load(true, endRefreshing());
    }
  }

  // From the first page; an active search without text is dismissed first.
  virtual void reload() {
    refreshControl_->beginRefreshing();
    if (isSearchActive()) {
      const auto text = searchController_->searchBar().text();
      if (!text || text->empty()) {
        searchController_->dismiss(true, [weak = weakSelf()] {
          if (auto self = weak.lock()) self->reload();
        });
        return;
      }
      search(*text, true, endRefreshing());
      return;
    }
    load(true, endRefreshing());
  }

  virtual void load(bool reset, Completion completion = {}) {
    const std::optional<plexa::Page> page = reset ? std::optional(plexa::Page(0)) : objects_.objects().nextPage();
    if (!page) {
      if (completion) completion();
      return;
    }
    setLoading(true);
    if (reset) showSkeleton();
    const auto generation = startRequest(std::move(completion));
    auto request = fetch(*page, [weak = weakSelf(), generation, reset](std::shared_ptr<Page> received) {
      auto self = weak.lock();
      if (!self || generation != self->generation_) return;
      if (reset) self->objects_ = T();
      if (!received) return self->requestFailed();
      self->objects_.insert(std::move(received));
      self->setLoading(false);
      self->hideSkeleton();
      self->finishRequest();
    });
    if (generation == generation_) currentRequest_ = std::move(request);
  }

  virtual void search(const std::string& text, bool reset, Completion completion = {}) {
    if (reset) {
      lastSearchString_.reset();
      cancelRunningRequest();
      filteredObjects_ = T();
      reloadTable();
    }
    const auto page = filteredObjects_.objects().nextPage();
    if (!page) {
      if (completion) completion();
      return;
    }
    setLoading(true);
    const auto generation = startRequest(std::move(completion));
    auto request = fetch(text, *page, [weak = weakSelf(), generation, text](std::shared_ptr<Page> received) {
      auto self = weak.lock();
      if (!self || generation != self->generation_) return;
      if (!received) return self->requestFailed();
      self->lastSearchString_ = text;
      self->filteredObjects_.insert(std::move(received));
      self->setLoading(false);
      self->hideSkeleton();
      self->finishRequest();
    });
    if (generation == generation_) currentRequest_ = std::move(request);
  }

  // Subclasses send their request and call `completion` once, on the main
  // queue, with the page or with none on failure.
  virtual std::shared_ptr<plexa::Cancellable> fetch(plexa::Page /*page*/, FetchCompletion /*completion*/) { return nullptr; }
  virtual std::shared_ptr<plexa::Cancellable> fetch(const std::string& /*search*/, plexa::Page /*page*/,
                                                    FetchCompletion /*completion*/) {
    return nullptr;
  }
  // Deletes an item from a row action; the base never calls it.
  virtual std::shared_ptr<plexa::Cancellable> delete_(const Object& /*object*/, DeleteCompletion /*completion*/) { return nullptr; }
  virtual bool isSearchActive() const { return searchController_->isActive(); }
  virtual void actionButtonDidTouch(ActionButton& /*sender*/) {}

  // Every subclass gives the reuse identifier of a row (the skeleton uses
  // it too) and its cell.
  virtual std::string cellIdentifier(platform::IndexPath at) = 0;
  virtual std::shared_ptr<platform::TableViewCell> tableView(platform::TableView& tableView, const Object& cellFor,
                                                             platform::IndexPath at) = 0;
  virtual bool canEdit(const Object& /*object*/, platform::IndexPath /*at*/) { return false; }
  virtual void commit(platform::TableViewCellEditingStyle /*style*/, const Object& /*for_*/, platform::IndexPath /*at*/) {}
  virtual std::optional<std::vector<std::shared_ptr<platform::TableViewRowAction>>> editActions(const Object& /*for_*/,
                                                                                               platform::IndexPath /*at*/) {
    return std::nullopt;
  }
  virtual void didSelect(const Object& /*object*/, platform::IndexPath /*at*/) {}

  // --- Lifecycle
  // The scene: one table filling the view. Subclasses with a scene of their
  // own replace it and connect `tableView`.
  void loadView() override {
    platform::ViewController::loadView();
    tableView_ = pagined::addSceneTable(*view());
  }

  void viewDidLoad() override {
    platform::ViewController::viewDidLoad();
    auto table = tableView_.lock();
    if (!table) {
      // A scene without its table cannot list anything; it stays empty.
      pagined::logMissingTable();
      return;
    }
    pagined::setUpTable(*table, activityIndicator_, refreshControl_, this, [weak = weakSelf()](platform::Control&) {
      if (auto self = weak.lock()) self->refresh();
    });
    auto self = std::static_pointer_cast<PaginedTableViewController>(shared_from_this());
    table->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self));
    table->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self));
    skeletonSource_ = std::make_shared<SkeletonSource>(*this);
    table->setSkeletonDataSource(skeletonSource_);
    if (isSearchEnabled()) {
      pagined::setUpSearch(*this, searchController_);
      searchController_->setSearchResultsUpdater(std::weak_ptr<platform::SearchResultsUpdating>(self));
      searchController_->setDelegate(std::weak_ptr<platform::SearchControllerDelegate>(self));
    }
    if (isActionButtonEnabled()) {
      pagined::setUpActionButton(*view(), actionButton_, this, [weak = weakSelf()](platform::Control& sender) {
        if (auto self = weak.lock()) self->actionButtonDidTouch(static_cast<ActionButton&>(sender));
      });
    }
    table->setKeyboardDismissMode(platform::ScrollViewKeyboardDismissMode::onDrag);
    pagined::styleNavigationBar(*this);
    // A sign-in loads what the signed-in user may now see; screens are
    // touched on the main queue only.
    loggedInObservation_ = platform::NotificationCenter::defaultCenter().addObserver(
        pagined::userLoggedInName(), nullptr, platform::DispatchQueue::main(), [weak = weakSelf()](const platform::Notification&) {
          auto self = weak.lock();
          if (!self) return;
          self->showSkeleton();
          self->load(false, [weak] {
            if (auto screen = weak.lock()) screen->hideSkeleton();
          });
        });
  }

  // An empty plain list fetches its first page again at each appearance.
  void viewWillAppear(bool animated) override {
    platform::ViewController::viewWillAppear(animated);
    if (!isSearchActive() && objects_.objects().endIndex() == 0) {
      load(true);
    } else if (isSearchActive() && filteredObjects_.objects().endIndex() == 0) {
      updateSearchResults(*searchController_);
    }
  }

  // --- Table data source and delegate (the active model answers)
  int numberOfSections(platform::TableView& tableView) override { return active().numberOfSections(tableView); }
  int numberOfRowsInSection(platform::TableView& tableView, int section) override {
    return active().numberOfRows(tableView, section);
  }
  std::shared_ptr<platform::TableViewCell> cellForRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override {
    if (!hasRow(tableView, indexPath)) return std::make_shared<platform::TableViewCell>();
    return this->tableView(tableView, active().object(tableView, indexPath), indexPath);
  }
  std::optional<std::string> titleForHeaderInSection(platform::TableView& tableView, int section) override {
    return active().title(tableView, section);
  }
  bool canEditRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override {
    return hasRow(tableView, indexPath) && canEdit(active().object(tableView, indexPath), indexPath);
  }
  void commit(platform::TableView& tableView, platform::TableViewCellEditingStyle style, platform::IndexPath indexPath) override {
    if (hasRow(tableView, indexPath)) commit(style, active().object(tableView, indexPath), indexPath);
  }
  std::optional<std::vector<std::shared_ptr<platform::TableViewRowAction>>> editActionsForRowAt(platform::TableView& tableView,
                                                                                               platform::IndexPath indexPath) override {
    if (!hasRow(tableView, indexPath)) return std::nullopt;
    return editActions(active().object(tableView, indexPath), indexPath);
  }
  void didSelectRowAt(platform::TableView& tableView, platform::IndexPath indexPath) override {
    tableView.deselectRow(indexPath, true);
    if (hasRow(tableView, indexPath)) didSelect(active().object(tableView, indexPath), indexPath);
  }

  // --- Search
  void updateSearchResults(platform::SearchController& searchController) override {
    const auto text = searchController.searchBar().text();
    if (!text) return;
    if (lastSearchString_ && *lastSearchString_ == *text) return;
    search(*text, true);
  }
  void didPresentSearchController(platform::SearchController&) override { reloadTable(); }
  void didDismissSearchController(platform::SearchController&) override { reloadTable(); }

  // --- Load more near the end
  void scrollViewDidScroll(platform::ScrollView& scrollView) override {
    const auto& pages = active().objects();
    if (pages.endIndex() < pagined::minimumItemsForMore || !pages.nextPage()) return;
    if (!(scrollView.contentOffset().y >
          scrollView.contentSize().height - scrollView.frame().size.height - pagined::loadMoreDistance)) {
      return;
    }
    if (isLoading_) return;
    if (isSearchActive()) {
      search(searchText(), false);
    } else {
      load(false);
    }
  }

 protected:
  // The model the table shows: the search result while searching.
  const T& active() const { return isSearchActive() ? filteredObjects_ : objects_; }

  std::weak_ptr<PaginedTableViewController> weakSelf() {
    return std::static_pointer_cast<PaginedTableViewController>(shared_from_this());
  }

  void reloadTable() {
    if (auto table = tableView_.lock()) table->reloadData();
  }

 private:
  // The skeleton imitates the plain list's sections, one row each.
  class SkeletonSource final : public platform::SkeletonTableViewDataSource {
   public:
    explicit SkeletonSource(PaginedTableViewController& screen) : screen_(screen) {}
    int numSections(platform::TableView& tableView) override { return screen_.objects_.numberOfSections(tableView); }
    int numberOfRowsInSection(platform::TableView&, int) override { return 1; }
    std::string cellIdentifierForRowAt(platform::TableView&, platform::IndexPath indexPath) override {
      return screen_.cellIdentifier(indexPath);
    }

   private:
    PaginedTableViewController& screen_;
  };

  std::string searchText() const { return searchController_->searchBar().text().value_or(std::string()); }

  bool hasRow(platform::TableView& tableView, platform::IndexPath indexPath) const {
    const T& model = active();
    return indexPath.section >= 0 && indexPath.section < model.numberOfSections(tableView) && indexPath.row >= 0 &&
           indexPath.row < model.numberOfRows(tableView, indexPath.section);
  }

  Completion endRefreshing() {
    return [weak = weakSelf()] {
      if (auto self = weak.lock()) self->refreshControl_->endRefreshing();
    };
  }

  void showSkeleton() {
    if (auto table = tableView_.lock()) table->showAnimatedSkeleton();
  }
  // Hides the skeleton if shown; the table reloads in both cases.
  void hideSkeleton() {
    auto table = tableView_.lock();
    if (!table) return;
    if (table->isSkeletonActive()) {
      table->hideSkeleton(true);
    } else {
      table->reloadData();
    }
  }

  // The running request, if any, is superseded: its answer will be dropped.
  void cancelRunningRequest() {
    ++generation_;
    if (currentRequest_) currentRequest_->cancel();
  }
  std::uint64_t startRequest(Completion completion) {
    cancelRunningRequest();
    if (completion) waiting_.push_back(std::move(completion));
    return generation_;
  }
  void finishRequest() {
    auto waiting = std::exchange(waiting_, {});
    for (auto& completion : waiting) completion();
  }
  // No page: the spinner stops, the skeleton goes, the table shows the
  // model as it is, and the refresh ends.
  void requestFailed() {
    setLoading(false);
    hideSkeleton();
    refreshControl_->endRefreshing();
    finishRequest();
  }

  std::shared_ptr<platform::ActivityIndicatorView> activityIndicator_ =
      std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::gray);
  std::weak_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::RefreshControl> refreshControl_ = std::make_shared<platform::RefreshControl>();
  std::shared_ptr<ActionButton> actionButton_ = std::make_shared<ActionButton>();
  std::shared_ptr<platform::SearchController> searchController_ = std::make_shared<platform::SearchController>();
  T objects_{};
  T filteredObjects_{};
  std::optional<std::string> lastSearchString_;
  bool isLoading_ = false;
  std::shared_ptr<plexa::Cancellable> currentRequest_;

  std::uint64_t generation_ = 0;
  std::vector<Completion> waiting_;
  std::shared_ptr<SkeletonSource> skeletonSource_;
  std::optional<platform::NotificationCenter::Token> loggedInObservation_;
};

}  // namespace halvane
