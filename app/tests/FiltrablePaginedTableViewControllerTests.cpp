/*
 * Tests for a table list that combines default filters, user filters, search text and sorts into
 * each page fetch. ThingsLikeList subclasses the controller so that every fetch is recorded
 * instead of answered, and the test answers it later with answerLast. The FiltrableList fixture
 * sets default and user filters first, then shows the list inside a navigation controller and
 * settles, which issues the first fetch. Tests then drive the header actions, search controller,
 * filter screen and sort chooser, and check the recorded requests.
 */
#include "modules/common/FiltrablePaginedTableViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PaginedListTestSupport.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/NavigationController.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"

namespace halvane {
namespace {

using plexa::SortableDirection;
using plexa::ThingFilter;
using plexa::ThingSort;
using Model = SimplePaginedSection<std::string>;

// One recorded fetch, with its completion kept so the test decides when and how the page arrives.
struct FilteredRequest {
  plexa::Page page;
  ThingFilter filter;
  std::vector<ThingSort> sorts;
  std::function<void(std::shared_ptr<plexa::Pagined<std::string>>)> completion;
};

// The using declarations make the protected tableView and fetch members callable from the tests.
class ThingsLikeList final : public FiltrablePaginedTableViewController<Model, ThingFilter, ThingSort> {
 public:
  using FiltrablePaginedTableViewController::tableView;
  using FiltrablePaginedTableViewController::fetch;
  // The two flags decide whether the filter and sort factories return a screen or null.
  ThingsLikeList(bool withFilterScreen, bool withSortChooser) : withFilterScreen_(withFilterScreen), withSortChooser_(withSortChooser) {}

  // Returns null when disabled, so the list gets no filter action. Otherwise each call builds a
  // new screen and keeps it in lastFilterScreen, so the test can reach its validation callback.
  std::shared_ptr<FilterViewController<ThingFilter>> filterViewController() override {
    if (!withFilterScreen_) return nullptr;
    lastFilterScreen = std::make_shared<FilterViewController<ThingFilter>>();
    return lastFilterScreen;
  }
  // Mirrors filterViewController: null when disabled, otherwise a fresh action-sheet chooser kept
  // in lastChooser so the test can tap its actions.
  std::shared_ptr<SortViewController<ThingSort>> sortViewController() override {
    if (!withSortChooser_) return nullptr;
    lastChooser = std::make_shared<SortViewController<ThingSort>>("Sort", std::nullopt, platform::AlertControllerStyle::actionSheet);
    return lastChooser;
  }
  // Never calls the completion itself, so each fetch stays pending until answerLast runs it;
  // requests therefore grows by exactly one per fetch the list starts.
  std::shared_ptr<plexa::Cancellable> fetch(plexa::Page page, const ThingFilter& filter, const std::vector<ThingSort>& sorts,
                                            FetchCompletion completion) override {
    requests.push_back({page, filter, sorts, std::move(completion)});
    return std::make_shared<test::RecordedCancellable>();
  }
  std::string cellIdentifier(platform::IndexPath) override { return "ThingCell"; }
  std::shared_ptr<platform::TableViewCell> tableView(platform::TableView&, const std::string&, platform::IndexPath) override {
    return std::make_shared<platform::TableViewCell>("ThingCell");
  }

  // The sub-filters of the last request's conjunction.
  std::vector<ThingFilter> lastConjunction() const { return requests.back().filter.and_().value_or(std::vector<ThingFilter>{}); }
  // Requires at least one recorded request. It answers only the newest one, with a page of items
  // for that request's page and a total of 120 unless given.
  void answerLast(long total = 120) {
    auto& request = requests.back();
    request.completion(test::itemsPage(request.page, total));
  }

  // In the order the list issued them; back() is always the latest fetch.
  std::vector<FilteredRequest> requests;
  std::shared_ptr<FilterViewController<ThingFilter>> lastFilterScreen;
  std::shared_ptr<SortViewController<ThingSort>> lastChooser;

 private:
  bool withFilterScreen_;
  bool withSortChooser_;
};

// Set as the default filter in open, so it heads the conjunction of every request below.
const ThingFilter taggedThings({.vxcode_exists = true});
const ThingFilter redLabel({.labels_in = std::vector<std::string>{"redLabel"}});

class FiltrableList : public ::testing::Test {
 protected:
  // Default filters and filters are set before the list is shown, so the fetch issued on showing
  // already carries both.
  void open(bool withFilterScreen = true, bool withSortChooser = true, std::vector<ThingFilter> filters = {}) {
    list = std::make_shared<ThingsLikeList>(withFilterScreen, withSortChooser);
    list->setDefaultFilters({taggedThings});
    list->setFilters(std::move(filters));
    fixture.show(std::make_shared<platform::NavigationController>(list));
    fixture.settle();
  }
  platform::test::ScreenFixture fixture;
  std::shared_ptr<ThingsLikeList> list;
};

// With both factories returning null, the header bar still exists as the table header but holds no
// actions, and the open calls present nothing.
TEST_F(FiltrableList, NoFilterScreenAndNoChooserLeaveAnEmptyBar) {
  open(false, false);
  ASSERT_TRUE(list->tableHeaderActions());
  EXPECT_TRUE(list->tableHeaderActions()->actions().empty());
  EXPECT_EQ(list->tableView()->tableHeaderView(), list->tableHeaderActions());
  EXPECT_EQ(list->tableHeaderActions()->frame(), platform::Rect(0, 0, 375, 50));
  EXPECT_FALSE(list->filterAction());
  EXPECT_FALSE(list->sortAction());
  list->openFilterViewController();
  list->openSortViewController();
  EXPECT_FALSE(list->rootParent()->presentedViewController());
}

// Two filters give a badge of 2, while the sort action has no badge and keeps its plain title
// while no sort is set.
TEST_F(FiltrableList, BadgeCountsFiltersAndSortTitleJoinsLabels) {
  open(true, true, {redLabel, ThingFilter::filter("pump")});
  ASSERT_EQ(list->tableHeaderActions()->actions().size(), 2u);
  EXPECT_EQ(list->filterAction()->title, "Filters");
  EXPECT_EQ(list->filterAction()->icon, "icon_filter");
  EXPECT_EQ(list->filterAction()->badge, 2);
  EXPECT_EQ(list->sortAction()->title, "Sort");
  EXPECT_EQ(list->sortAction()->icon, "icon_sort");
  EXPECT_FALSE(list->sortAction()->badge);

  // An empty text-search filter alone counts for nothing.
  list->setFilters({ThingFilter::filter("")});
  // The test refreshes the header actions explicitly after changing filters before reading the
  // badge.
  list->updateHeaderActions();
  EXPECT_TRUE(list->filters().empty());
  EXPECT_FALSE(list->filterAction()->badge);

  // With two sorts, the action title joins each sort's label with ", " in the order given.
  list->setSorts({ThingSort::name(SortableDirection::asc), ThingSort::creationDate(SortableDirection::desc)});
  list->updateHeaderActions();
  EXPECT_EQ(list->sortAction()->title, "Name ascending, Creation date descending");
}

// The first fetch ANDs the default filters, then the user filters, sends no sorts and puts no
// name_like at the top level.
TEST_F(FiltrableList, RequestsJoinDefaultFiltersThenFilters) {
  open(true, true, {redLabel});
  ASSERT_EQ(list->requests.size(), 1u);
  EXPECT_EQ(list->lastConjunction(), (std::vector<ThingFilter>{taggedThings, redLabel}));
  EXPECT_TRUE(list->requests.back().sorts.empty());
  EXPECT_FALSE(list->requests.back().filter.name_like());
}

TEST_F(FiltrableList, SearchTextBecomesAFilterThatStaysOnlyWhenNotEmpty) {
  open();
  list->answerLast();
  auto& search = *list->searchController();
  search.type("x");
  EXPECT_EQ(list->lastConjunction(), (std::vector<ThingFilter>{taggedThings, ThingFilter::filter("x")}));
  EXPECT_EQ(list->filters(), std::vector<ThingFilter>{ThingFilter::filter("x")});
  EXPECT_EQ(list->filterAction()->badge, 1);
  list->answerLast();

  // Clearing the text still sends an empty text filter in the request, but filters() drops it, so
  // the badge goes away.
  search.type("");
  EXPECT_EQ(list->lastConjunction(), (std::vector<ThingFilter>{taggedThings, ThingFilter::filter("")}));
  EXPECT_TRUE(list->filters().empty());
  EXPECT_FALSE(list->filterAction()->badge);
  list->answerLast();

  // The text stays a filter of later plain fetches until replaced.
  search.type("y");
  list->answerLast();
  // Deactivating the search bar does not drop the text: the next plain reload still ANDs
  // filter("y").
  search.setActive(false);
  list->reload();
  EXPECT_EQ(list->lastConjunction(), (std::vector<ThingFilter>{taggedThings, ThingFilter::filter("y")}));
}

// Validating filters on the filter screen moves the text filter's value into the search bar,
// refetches from page 0 and badges both filters.
TEST_F(FiltrableList, ValidatedFiltersReachTheSearchBarAndReload) {
  open();
  list->answerLast();
  list->openFilterViewController();
  fixture.settle();
  auto* navigation = dynamic_cast<platform::NavigationController*>(list->rootParent()->presentedViewController());
  ASSERT_TRUE(navigation);
  ASSERT_TRUE(list->lastFilterScreen);
  EXPECT_EQ(navigation->topViewController(), list->lastFilterScreen.get());
  EXPECT_TRUE(list->lastFilterScreen->filters().empty());

  const auto before = list->requests.size();
  list->lastFilterScreen->onNewFilterValidated()({redLabel, ThingFilter::filter("pump")});
  EXPECT_EQ(list->searchController()->searchBar().text(), "pump");
  ASSERT_EQ(list->requests.size(), before + 1);
  EXPECT_EQ(list->requests.back().page, plexa::Page(0));
  EXPECT_EQ(list->lastConjunction(), (std::vector<ThingFilter>{taggedThings, redLabel, ThingFilter::filter("pump")}));
  EXPECT_EQ(list->filterAction()->badge, 2);
  list->answerLast();

  // Without a text filter the search bar text becomes empty (no value), and the badge counts the
  // one remaining filter.
  list->lastFilterScreen->onNewFilterValidated()({redLabel});
  EXPECT_FALSE(list->searchController()->searchBar().text());
  EXPECT_EQ(list->filterAction()->badge, 1);
}

TEST_F(FiltrableList, ChosenSortReloadsAndTitlesTheAction) {
  open();
  list->answerLast();
  list->openSortViewController();
  fixture.settle();
  ASSERT_TRUE(list->lastChooser);
  EXPECT_EQ(list->rootParent()->presentedViewController(), list->lastChooser.get());
  const auto before = list->requests.size();

  // Cancelling starts no fetch and leaves the sorts empty.
  ASSERT_TRUE(list->lastChooser->tapAction(7));  // cancel
  fixture.settle();
  EXPECT_EQ(list->requests.size(), before);
  EXPECT_TRUE(list->sorts().empty());

  list->openSortViewController();
  fixture.settle();
  // The chosen action sets a single name-descending sort, refetches with it, and titles the sort
  // action from its label.
  ASSERT_TRUE(list->lastChooser->tapAction(2));
  fixture.settle();
  EXPECT_EQ(list->sorts(), std::vector<ThingSort>{ThingSort::name(SortableDirection::desc)});
  ASSERT_EQ(list->requests.size(), before + 1);
  EXPECT_EQ(list->requests.back().sorts, list->sorts());
  EXPECT_EQ(list->sortAction()->title, "Name descending");

  // The list gone, a choice changes nothing.
  list->openSortViewController();
  fixture.settle();
  // The chooser is held here while the list's last owner is released. The expired weak pointer
  // shows the chooser kept no strong hold on the list, and a later tap must not fetch or crash.
  auto chooser = list->lastChooser;
  std::weak_ptr<ThingsLikeList> weak = list;
  fixture.show(std::make_shared<platform::ViewController>());
  list.reset();
  fixture.settle();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(chooser->tapAction(1));
  fixture.settle();
}

}  // namespace
}  // namespace halvane
