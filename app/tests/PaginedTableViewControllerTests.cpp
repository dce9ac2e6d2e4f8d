/*
 * Tests the paged list controller through a subclass whose fetches queue up in `pending` until a
 * test answers them, so each test steps the controller through loading, paging, search, refresh,
 * failure and teardown by hand. The fixture shows the list in a navigation stack and settles,
 * which makes the first appearance ask for its first page. Tests then answer requests by their
 * index in `pending`, which is the order they were asked in. A second subclass checks the floating
 * action button, and a last test checks how the section model picks its title from the element
 * type and the total.
 */
#include "modules/common/PaginedTableViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PaginedListTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/NavigationController.h"
#include "services/auth/AuthService.h"
#include "services/store/File.h"
#include "services/thing/Thing.h"

namespace halvane {
namespace {

using test::itemsPage;
using Model = SimplePaginedSection<std::string>;

// A list subclass over a collection of 120 items whose requests wait.
class NumberedList final : public PaginedTableViewController<Model> {
 public:
  using PaginedTableViewController::tableView;
  // Records a plain fetch and returns the record's own handle, so a cancel by the controller shows
  // up later as `handle->cancelled` on that entry.
  std::shared_ptr<plexa::Cancellable> fetch(plexa::Page page, FetchCompletion completion) override {
    pending.push_back({std::nullopt, page, std::move(completion)});
    return pending.back().handle;
  }
  // Search fetches keep their text, so an empty search string stays distinct from a plain fetch,
  // whose search is none.
  std::shared_ptr<plexa::Cancellable> fetch(const std::string& search, plexa::Page page, FetchCompletion completion) override {
    pending.push_back({search, page, std::move(completion)});
    return pending.back().handle;
  }
  std::string cellIdentifier(platform::IndexPath) override { return "ItemCell"; }
  // A fresh cell showing the item text, so tests can read rows back through cellForRow.
  std::shared_ptr<platform::TableViewCell> tableView(platform::TableView&, const std::string& item, platform::IndexPath) override {
    auto cell = std::make_shared<platform::TableViewCell>("ItemCell");
    cell->textLabel().setText(item);
    return cell;
  }
  void didSelect(const std::string& item, platform::IndexPath) override { selected.push_back(item); }

  // Answers the request numbered `index` (from 0) with `page`.
  void answer(std::size_t index, std::shared_ptr<Page> page) { pending.at(index).completion(std::move(page)); }
  // Cuts the requested page out of a collection of `total`; e.g. a page whose start() is 1 with
  // total 120 gives items 50 to 99 and says more remain, since 100 < 120.
  void answerWithCollection(std::size_t index, long total = 120) { answer(index, itemsPage(pending.at(index).page, total)); }

  // Entries are never removed when answered, so an index given to answer() keeps pointing at the
  // same request for the whole test.
  std::vector<test::PendingFetch<std::string>> pending;
  std::vector<std::string> selected;
};

class PaginedList : public ::testing::Test {
 protected:
  // Showing and settling runs the first appearance, so each test begins with the first-page
  // request already waiting at index 0.
  PaginedList() {
    fixture.show(std::make_shared<platform::NavigationController>(list));
    fixture.settle();
  }
  // tableView() is reachable here through the using-declaration in NumberedList.
  platform::TableView& table() { return *list->tableView(); }
  int rows() { return table().numberOfRows(0); }
  // The model and the table agree, and no cell is asked of a missing row.
  void expectTableInLine() {
    // Reloading makes the table ask the model its row count again, so a model that shrank without
    // telling the table shows up as a mismatch.
    table().reloadData();
    EXPECT_EQ(rows(), list->numberOfRowsInSection(table(), 0));
  }
  // Scrolls so that the bottom of the view is `fromEnd` points above the
  // content's end.
  void scrollTo(double fromEnd) {
    auto& t = table();
    // Content height minus view height is the offset that shows the very end; subtracting
    // `fromEnd` stops short of it. E.g. content 5000, frame 800 and fromEnd 150 give an offset of
    // 4050.
    t.setContentOffset({0, t.contentSize().height - t.frame().size.height - fromEnd});
  }

  platform::test::ScreenFixture fixture;
  // Replaced per case in the paging test, which then shows the new list again.
  std::shared_ptr<NumberedList> list = std::make_shared<NumberedList>();
};

TEST_F(PaginedList, FirstAppearanceLoadsFiftyUnderTheSkeleton) {
  // The first appearance sends exactly one request, for the first page and with no search.
  ASSERT_EQ(list->pending.size(), 1u);
  EXPECT_EQ(list->pending[0].page, plexa::Page(0));
  EXPECT_FALSE(list->pending[0].search);
  // While loading, a skeleton of one row stands in for the table and the footer holds the spinning
  // indicator.
  EXPECT_TRUE(table().isSkeletonActive());
  EXPECT_EQ(table().skeletonRows().size(), 1u);
  EXPECT_TRUE(list->isLoading());
  EXPECT_TRUE(list->activityIndicator()->isAnimating());
  EXPECT_EQ(table().tableFooterView(), list->activityIndicator());
  EXPECT_EQ(list->searchController()->searchBar().placeholder(), "Search");

  // Answering with 50 of 120 items removes the skeleton, stops loading and fills 50 rows.
  list->answerWithCollection(0);
  EXPECT_FALSE(table().isSkeletonActive());
  EXPECT_FALSE(list->isLoading());
  EXPECT_FALSE(list->activityIndicator()->isAnimating());
  EXPECT_EQ(rows(), 50);
  EXPECT_EQ(table().cellForRow({0, 0})->textLabel().text(), "item 0");
  // A tap reaches didSelect with that row's item and leaves no row selected.
  ASSERT_TRUE(table().tapRow({0, 3}));
  EXPECT_EQ(list->selected, std::vector<std::string>{"item 3"});
  EXPECT_FALSE(table().indexPathForSelectedRow());
}

TEST_F(PaginedList, LoadsMoreOnlyNearTheEndOfAnIncompleteList) {
  struct Case {
    const char* name;
    long firstCount;  // items of the first page
    long total;
    double fromEnd;   // where the scroll stops
    bool busy;        // a request runs meanwhile
    std::optional<plexa::Page> expected;
  };
  // The pairs fence the trigger in: a first page of 19 items asks nothing where 20 does, and
  // exactly 150 points from the end asks nothing where 149 does. A running request or a page that
  // says nothing remains (50 of 50, since 50 < 50 is false) also blocks the load.
  const Case cases[] = {
      {"19 items of 100", 19, 100, 0, false, std::nullopt},
      {"20 items of 100", 20, 100, 0, false, plexa::Page(1)},
      {"exactly 150 points from the end", 50, 120, 150, false, std::nullopt},
      {"149 points from the end", 50, 120, 149, false, plexa::Page(1)},
      {"while loading", 50, 120, 0, true, std::nullopt},
      {"everything loaded", 50, 50, 0, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new list and a new show restart `pending` at index 0 with only the first-page request in
    // it.
    list = std::make_shared<NumberedList>();
    fixture.show(std::make_shared<platform::NavigationController>(list));
    fixture.settle();
    // A page of `firstCount` items says more remain when firstCount < total.
    list->answer(0, itemsPage(plexa::Page(0), c.total, c.firstCount));
    // Layout first so the content size covers the answered rows before scrolling.
    table().layoutIfNeeded();
    // Marks a request as running without one being added to `pending`.
    if (c.busy) list->setLoading(true);
    const auto before = list->pending.size();
    scrollTo(c.fromEnd);
    if (c.expected) {
      ASSERT_EQ(list->pending.size(), before + 1);
      EXPECT_EQ(list->pending.back().page, *c.expected);
      EXPECT_TRUE(list->activityIndicator()->isAnimating());
      // The expected rows add the second page's share; e.g. "20 items of 100" gives 20 + min(50,
      // 50) = 70.
      list->answerWithCollection(before, c.total);
      EXPECT_EQ(rows(), c.firstCount + std::min(50L, c.total - 50));
    } else {
      EXPECT_EQ(list->pending.size(), before);
      // In the busy case the spinner follows the forced loading state, so only the idle cases
      // check it stopped.
      if (!c.busy) {
        EXPECT_FALSE(list->activityIndicator()->isAnimating());
      }
    }
  }
}

TEST_F(PaginedList, RefreshAndReloadFollowTheSearchField) {
  // Settles the first load so refresh and reload start from a full plain list.
  list->answerWithCollection(0);
  struct Case {
    const char* name;
    bool active;
    std::optional<std::string> text;
    bool reload;
    std::optional<std::string> expectedSearch;  // none: the plain list
  };
  const Case cases[] = {
      {"refresh, search inactive", false, std::nullopt, false, std::nullopt},
      {"reload, search inactive", false, std::nullopt, true, std::nullopt},
      {"refresh, searching x", true, "x", false, "x"},
      {"reload, searching x", true, "x", true, "x"},
      {"refresh, search active and empty", true, "", false, ""},
      {"reload, search active and empty", true, "", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& search = *list->searchController();
    if (c.active) {
      const auto typed = list->pending.size();
      // Typing activates the search and asks for results; each of those requests is answered so
      // none is still running when the refresh or reload begins.
      search.type(*c.text);
      // Whatever typing asked is answered first.
      for (std::size_t i = typed; i < list->pending.size(); ++i) list->answerWithCollection(i);
    }
    const auto before = list->pending.size();
    if (c.reload) {
      list->reload();
    } else {
      ASSERT_TRUE(list->refreshControl()->pull());
    }
    EXPECT_TRUE(list->refreshControl()->isRefreshing());
    fixture.settle();  // a dismissal reloads on the next turn
    ASSERT_EQ(list->pending.size(), before + 1);
    EXPECT_EQ(list->pending.back().search, c.expectedSearch);
    EXPECT_EQ(list->pending.back().page, plexa::Page(0));
    // The search stays active only when the new request carries a search, so a reload with an
    // empty active field dismisses it, where a pull keeps it and sends "".
    EXPECT_EQ(search.isActive(), c.expectedSearch.has_value());
    list->answerWithCollection(before);
    EXPECT_FALSE(list->refreshControl()->isRefreshing());
    // Each case starts again from the plain list with the search inactive.
    if (search.isActive()) search.setActive(false);
  }
}

TEST_F(PaginedList, QuickTypingDropsTheSupersededSearch) {
  list->answerWithCollection(0);
  auto& search = *list->searchController();
  search.type("a");
  const auto a = list->pending.size() - 1;
  ASSERT_EQ(list->pending[a].search, "a");
  list->answerWithCollection(a - 1);  // the search of "" that the activation asked for: superseded
  // The filtered table stays empty while "a" is the running search.
  EXPECT_EQ(rows(), 0);

  search.type("ab");
  const auto ab = list->pending.size() - 1;
  ASSERT_EQ(list->pending[ab].search, "ab");
  // Typing "ab" cancels the "a" request through its handle, and the filtered model and last search
  // string stay empty until "ab" answers.
  EXPECT_TRUE(list->pending[a].handle->cancelled);
  EXPECT_EQ(list->filteredObjects().objects().endIndex(), 0);
  EXPECT_FALSE(list->lastSearchString());

  // The late answer of "a" lands nowhere and leaves the newer request running.
  list->answer(a, itemsPage(plexa::Page(0), 120, 50, "a "));
  EXPECT_EQ(list->filteredObjects().objects().endIndex(), 0);
  EXPECT_TRUE(list->isLoading());
  // A null page is how a failure is answered.
  list->answer(a, nullptr);
  EXPECT_TRUE(list->isLoading()) << "a stale failure leaves the running request alone";

  // A total of 3 yields items 0 to 2 only, since min(3, 50) = 3.
  list->answer(ab, itemsPage(plexa::Page(0), 3, 50, "ab "));
  EXPECT_FALSE(list->isLoading());
  EXPECT_EQ(list->lastSearchString(), "ab");
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(table().cellForRow({0, 0})->textLabel().text(), "ab 0");

  // The same text again asks nothing.
  const auto before = list->pending.size();
  // Asking again with unchanged text sends no request.
  list->updateSearchResults(search);
  EXPECT_EQ(list->pending.size(), before);
  // Dismissed: the plain list is back.
  search.setActive(false);
  // The 50 rows of the first plain page come back without a new fetch.
  EXPECT_EQ(rows(), 50);
}

TEST_F(PaginedList, FailureStopsEverythingAndKeepsTheTableInLine) {
  list->answerWithCollection(0);
  // Pulling to refresh sends request 1 and brings the skeleton back over the loaded rows.
  ASSERT_TRUE(list->refreshControl()->pull());
  ASSERT_EQ(list->pending.size(), 2u);
  EXPECT_TRUE(table().isSkeletonActive());
  list->answer(1, nullptr);
  EXPECT_FALSE(list->isLoading());
  EXPECT_FALSE(list->activityIndicator()->isAnimating());
  EXPECT_FALSE(table().isSkeletonActive());
  EXPECT_FALSE(list->refreshControl()->isRefreshing());
  // A failed reset load leaves the model empty too, not just stops the indicators.
  EXPECT_EQ(list->objects().objects().endIndex(), 0) << "a reset load empties the model";
  EXPECT_EQ(rows(), 0);
  expectTableInLine();
}

TEST_F(PaginedList, EmptyResetPageIsFetchedAgainAtTheNextAppearance) {
  // An empty first page removes the skeleton and leaves no rows.
  list->answer(0, itemsPage(plexa::Page(0), 0));
  EXPECT_FALSE(table().isSkeletonActive());
  EXPECT_EQ(rows(), 0);
  // Away and back.
  auto navigation = std::static_pointer_cast<platform::NavigationController>(fixture.window()->rootViewController());
  // Pushing another screen over the list sends nothing; popping back asks the first page again
  // under the skeleton.
  navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
  EXPECT_EQ(list->pending.size(), 1u);
  navigation->popViewController(false);
  ASSERT_EQ(list->pending.size(), 2u);
  EXPECT_EQ(list->pending[1].page, plexa::Page(0));
  EXPECT_TRUE(table().isSkeletonActive());
}

TEST_F(PaginedList, SignInFromAnotherThreadLoadsOnTheMainQueue) {
  list->answerWithCollection(0);
  // The join makes sure the post has returned; the list acts only after the main queue is settled.
  std::thread([] { platform::NotificationCenter::defaultCenter().post(plexa::Notifications::userLoggedIn); }).join();
  EXPECT_EQ(list->pending.size(), 1u) << "nothing touched off the main queue";
  EXPECT_FALSE(table().isSkeletonActive());
  fixture.settle();
  ASSERT_EQ(list->pending.size(), 2u);
  // After sign-in the request is for the next page, not the first again, and it shows the
  // skeleton.
  EXPECT_EQ(list->pending[1].page, plexa::Page(1));
  EXPECT_TRUE(table().isSkeletonActive());
  list->answerWithCollection(1);
  EXPECT_FALSE(table().isSkeletonActive());
  EXPECT_EQ(rows(), 100);

  // Everything loaded after the last page: nothing is sent and the skeleton
  // does not stay.
  scrollTo(0);
  ASSERT_EQ(list->pending.size(), 3u);
  list->answerWithCollection(2);
  EXPECT_EQ(rows(), 120);
  // With nothing left to load, a second sign-in sends nothing and no skeleton appears.
  platform::NotificationCenter::defaultCenter().post(plexa::Notifications::userLoggedIn);
  fixture.settle();
  EXPECT_EQ(list->pending.size(), 3u);
  EXPECT_FALSE(table().isSkeletonActive());
}

TEST_F(PaginedList, ScreenGoneDropsAnswersAndStopsObserving) {
  std::weak_ptr<NumberedList> weak = list;
  // A copy of the completion outlives the controller.
  auto completion = list->pending.at(0).completion;
  fixture.show(std::make_shared<platform::ViewController>());
  list.reset();
  fixture.settle();
  // The held completion and the shown stack do not keep the controller alive.
  EXPECT_TRUE(weak.expired());
  // A late answer and a sign-in after the controller is gone must pass without touching it; the
  // test only needs them not to crash.
  completion(itemsPage(plexa::Page(0), 120));
  platform::NotificationCenter::defaultCenter().post(plexa::Notifications::userLoggedIn);
  fixture.settle();
}

// A list with the floating add button.
class AddableList final : public PaginedTableViewController<Model> {
 public:
  // Turns on the floating button and turns off search, so no search controller is made.
  bool isActionButtonEnabled() const override { return true; }
  bool isSearchEnabled() const override { return false; }
  std::string cellIdentifier(platform::IndexPath) override { return "ItemCell"; }
  std::shared_ptr<platform::TableViewCell> tableView(platform::TableView&, const std::string&, platform::IndexPath) override {
    return std::make_shared<platform::TableViewCell>("ItemCell");
  }
  void actionButtonDidTouch(ActionButton&) override { ++touches; }
  int touches = 0;
};

// The button is a subview of the list's own view held by four constraints, and a tap reaches
// actionButtonDidTouch once.
TEST(PaginedListButton, AddButtonInTheBottomTrailingCornerWithoutSearch) {
  platform::test::ScreenFixture fixture;
  auto list = std::make_shared<AddableList>();
  fixture.show(std::make_shared<platform::NavigationController>(list));
  fixture.settle();
  const auto& button = *list->actionButton();
  EXPECT_EQ(button.superview(), list->view().get());
  EXPECT_EQ(button.imageName(), "icon_add");
  EXPECT_EQ(button.constraints().size(), 4u);
  EXPECT_FALSE(list->navigationItem().searchController);
  EXPECT_TRUE(list->actionButton()->tap());
  EXPECT_EQ(list->touches, 1);
}

TEST(SimplePaginedSectionTitle, ChosenByWhatIsListed) {
  platform::TableView table;
  SimplePaginedSection<std::shared_ptr<plexa::Thing>> things;
  // The title follows the last inserted page's total, with a singular for 1: 0, then 42, then 1
  // thing.
  EXPECT_EQ(things.title(table, 0), "0 things");
  things.insert(std::make_shared<plexa::Pagined<std::shared_ptr<plexa::Thing>>>(
      std::vector<std::shared_ptr<plexa::Thing>>{}, 0, std::nullopt, 42, true));
  EXPECT_EQ(things.title(table, 0), "42 things");
  things.insert(std::make_shared<plexa::Pagined<std::shared_ptr<plexa::Thing>>>(
      std::vector<std::shared_ptr<plexa::Thing>>{}, 0, std::nullopt, 1, true));
  EXPECT_EQ(things.title(table, 0), "1 thing");

  SimplePaginedSection<std::shared_ptr<plexa::File>> files;
  // File elements are counted as items, not things.
  EXPECT_EQ(files.title(table, 0), "0 items");
  files.insert(std::make_shared<plexa::Pagined<std::shared_ptr<plexa::File>>>(
      std::vector<std::shared_ptr<plexa::File>>{}, 0, std::nullopt, 1, true));
  EXPECT_EQ(files.title(table, 0), "1 item");
  // The NoPaginedSectionTitle policy, and a model of plain strings, give no title at all.
  EXPECT_FALSE((SimplePaginedSection<std::shared_ptr<plexa::Thing>, NoPaginedSectionTitle>().title(table, 0)));
  EXPECT_FALSE(Model().title(table, 0));
}

}  // namespace
}  // namespace halvane
