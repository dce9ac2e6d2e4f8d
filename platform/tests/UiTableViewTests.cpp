// Tables and collections: live cells only for visible rows, reuse, reloads,
// batch updates (also failing ones), editing actions, and the describer's
// picture of them.

#include "platform/foundation/SystemLog.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace platform {
namespace {

// Rows titled "Row <section>.<row>"; heights by row when given.
struct RowsSource final : TableViewDataSource, TableViewDelegate {
  // One entry per section giving its row count; the default is one section of ten rows.
  std::vector<int> rows{10};
  std::map<IndexPath, double> heights;
  // Every path the table asked a cell for, in order, so tests can see which rows were never built.
  std::vector<IndexPath> asked;
  std::vector<IndexPath> committed;
  bool editable = false;

  int numberOfSections(TableView&) override { return static_cast<int>(rows.size()); }
  int numberOfRowsInSection(TableView&, int section) override { return rows[static_cast<std::size_t>(section)]; }
  std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, IndexPath path) override {
    asked.push_back(path);
    // Takes a pooled cell of the "Row" kind if there is one, else builds one with the factory
    // TableScreen registers.
    auto cell = table.dequeueReusableCell("Row", path);
    cell->textLabel().setText("Row " + std::to_string(path.section) + "." + std::to_string(path.row));
    return cell;
  }
  // Only section 1 has a header; the other sections return none.
  std::optional<std::string> titleForHeaderInSection(TableView&, int section) override {
    return section == 1 ? std::optional<std::string>("Second") : std::nullopt;
  }
  // No entry means the table's own row height applies.
  std::optional<double> heightForRowAt(TableView&, IndexPath path) override {
    auto found = heights.find(path);
    return found == heights.end() ? std::nullopt : std::optional<double>(found->second);
  }
  bool canEditRowAt(TableView&, IndexPath) override { return editable; }
  void commit(TableView&, TableViewCellEditingStyle, IndexPath path) override { committed.push_back(path); }
};

struct ScrollLog final : ScrollViewDelegate {
  std::vector<std::string> calls;
  // The offset is truncated to whole points, so each call reads as "scroll <y>".
  void scrollViewDidScroll(ScrollView& s) override { calls.push_back("scroll " + std::to_string(int(s.contentOffset().y))); }
  void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("drag"); }
  void scrollViewDidEndDecelerating(ScrollView&) override { calls.push_back("end"); }
};

TEST(UiScrollView, DragsStayInRangeAndPageWithoutDividingByZero) {
  struct Case {
    const char* name;
    Size frame;
    Size content;
    EdgeInsets insets;
    bool paging;
    Point to;
    Point expected;
  };
  // The largest offset is content minus frame plus bottom inset: 300 - 100 = 200, or 234 with a 34
  // inset. A top inset of 44 allows -44. Content shorter than the frame stays at 0. Paging rounds
  // 160 to the nearest 100-point page, 200. A zero-size view has no page to round to, so 160, 70
  // is kept.
  const std::vector<Case> cases{
      {"clamped to the end", {100, 100}, {100, 300}, {}, false, {0, 500}, {0, 200}},
      {"clamped to the top inset", {100, 100}, {100, 300}, {44, 0, 0, 0}, false, {0, -100}, {0, -44}},
      {"bottom inset adds room", {100, 100}, {100, 300}, {0, 0, 34, 0}, false, {0, 500}, {0, 234}},
      {"short content does not scroll", {100, 100}, {100, 50}, {}, false, {0, 30}, {0, 0}},
      {"paging rounds to the nearest page", {100, 100}, {300, 100}, {}, true, {160, 0}, {200, 0}},
      {"paging a zero-size view", {0, 0}, {300, 300}, {}, true, {160, 70}, {160, 70}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scroll = std::make_shared<ScrollView>(Rect({0, 0}, c.frame));
    scroll->setContentSize(c.content);
    scroll->setContentInset(c.insets);
    scroll->setPagingEnabled(c.paging);
    scroll->drag(c.to);
    EXPECT_EQ(scroll->contentOffset(), c.expected);
  }
  // The delegate hears a drag in order; the keyboard goes down on drag.
  test::ScreenFixture fixture;
  auto screen = std::make_shared<ViewController>();
  fixture.show(screen);
  auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 100));
  auto field = std::make_shared<TextField>();
  screen->view()->addSubview(scroll);
  screen->view()->addSubview(field);
  auto log = std::make_shared<ScrollLog>();
  scroll->setDelegate(log);
  scroll->setContentSize({100, 400});
  // Dragging resigns the first responder, so the field loses it.
  scroll->setKeyboardDismissMode(ScrollViewKeyboardDismissMode::onDrag);
  ASSERT_TRUE(field->becomeFirstResponder());
  scroll->drag({0, 50});
  EXPECT_FALSE(field->isFirstResponder());
  // The rect ends at 270, so the smallest move that shows it in a 100-point frame is to offset
  // 170. The next rect, 200 to 220, already lies inside 170 to 270 and causes no call.
  scroll->scrollRectToVisible(Rect(0, 250, 100, 20), false);  // just shown at the bottom
  scroll->scrollRectToVisible(Rect(0, 200, 100, 20), false);  // already shown: no move
  EXPECT_EQ(log->calls, (std::vector<std::string>{"drag", "scroll 50", "end", "scroll 170"}));
  // A disabled scroll view ignores drags and keeps its offset.
  scroll->setScrollEnabled(false);
  scroll->drag({0, 0});
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 170}));
}

// Builds a full-size table that dequeues "Row" cells and uses one RowsSource as both data source
// and delegate.
class TableScreen : public ViewController {
 public:
  std::shared_ptr<TableView> table = std::make_shared<TableView>();
  std::shared_ptr<RowsSource> rows = std::make_shared<RowsSource>();
  void viewDidLoad() override {
    table->setLayoutRule(LayoutRule::fillSuperview);
    // Registered before the data source is set, so the first layout can already dequeue "Row"
    // cells.
    table->register_([] { return std::make_shared<TableViewCell>(); }, "Row");
    table->setDataSource(rows);
    table->setDelegate(rows);
    view()->addSubview(table);
  }
  std::string className() const override { return "TableScreen"; }
};

// Returns the row numbers of the visible paths; sections are dropped, so it suits single-section
// tables.
std::vector<int> liveRows(const TableView& table) {
  std::vector<int> out;
  for (const auto& path : table.indexPathsForVisibleRows()) out.push_back(path.row);
  return out;
}

class UiTableView : public ::testing::Test {
 protected:
  // The first layout loads the table. At the default 44 points a 200-point view shows rows 0 to 4,
  // since row 4 starts at 176.
  void SetUp() override {
    screen->view()->setFrame(Rect(0, 0, 320, 200));
    screen->view()->layoutIfNeeded();
  }
  std::shared_ptr<TableScreen> screen = std::make_shared<TableScreen>();
  TableView& table() { return *screen->table; }
};

TEST_F(UiTableView, OnlyRowsInsideTheBoundsHaveCells) {
  struct Case {
    const char* name;
    double tableHeight;
    double offset;
    std::map<IndexPath, double> heights;
    double rowHeight;
    std::vector<int> live;
  };
  // At offset 100, row 2 (88 to 132) through row 6 (264 to 308) meet 100 to 300. At offset 88, row
  // 1 ends exactly at the top edge and is excluded. Heights 150 and 10 put row 2 at 160 to 260.
  // With row 0 at zero height, rows 1 and 2 fill 0 to 200 and row 3 starts at the bottom edge.
  const std::vector<Case> cases{
      {"44 by default: 200 points show rows 0-4", 200, 0, {}, TableView::automaticDimension, {0, 1, 2, 3, 4}},
      {"scrolled by 100: rows 2-6", 200, 100, {}, TableView::automaticDimension, {2, 3, 4, 5, 6}},
      {"the table's row height", 200, 0, {}, 100, {0, 1}},
      {"a row ending at the top edge is off screen", 200, 88, {}, TableView::automaticDimension, {2, 3, 4, 5, 6}},
      {"delegate heights win", 200, 0, {{{0, 0}, 150}, {{0, 1}, 10}}, 100, {0, 1, 2}},
      {"zero height shows nothing", 0, 0, {}, TableView::automaticDimension, {}},
      {"zero-height rows never have cells", 200, 0, {{{0, 0}, 0}}, 100, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_shared<TableScreen>();
    s->view()->setFrame(Rect(0, 0, 320, c.tableHeight));
    s->rows->heights = c.heights;
    s->table->setRowHeight(c.rowHeight);
    s->view()->layoutIfNeeded();
    s->table->setContentOffset({0, c.offset});
    EXPECT_EQ(liveRows(*s->table), c.live);
    // A cell exists for a row exactly when that row is visible.
    for (int row = 0; row < 10; ++row)
      EXPECT_EQ(s->table->cellForRow({0, row}) != nullptr, std::ranges::count(c.live, row) == 1) << row;
  }
}

TEST_F(UiTableView, NeverDisplayedRowsAreNeverAskedForAndCellsAreReused) {
  // Only the five rows shown during SetUp were asked for.
  EXPECT_EQ(screen->rows->asked.size(), 5u);
  EXPECT_EQ(table().cellForRow({0, 9}), nullptr);
  auto first = table().cellForRow({0, 0});
  // Ten rows of 44 make 440 points of content, so the drag stops at 440 - 200 = 240, which shows
  // rows 5 to 9.
  table().drag({0, 1000});  // to the end: 440 - 200
  EXPECT_EQ(table().contentOffset(), (Point{0, 240}));
  EXPECT_EQ(liveRows(table()), (std::vector<int>{5, 6, 7, 8, 9}));
  // Five cells serve ten rows: the pool held what scrolled away.
  std::set<const TableViewCell*> distinct;
  for (const auto& cell : table().visibleCells()) distinct.insert(cell.get());
  EXPECT_TRUE(distinct.contains(first.get()));
  // All five cells are in use, so the pool is empty.
  EXPECT_EQ(table().pooledCellCount("Row"), 0u);

  // A reload asks again only for what is visible, from the same cells.
  screen->rows->asked.clear();
  // Three rows make 132 points, less than the view, so the offset returns to 0. Three of the five
  // cells stay in use and two go to the pool.
  screen->rows->rows = {3};
  table().reloadData();
  EXPECT_EQ(table().contentOffset(), (Point{0, 0})) << "offset pulled back into the shorter content";
  EXPECT_EQ(liveRows(table()), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(screen->rows->asked.size(), 3u);
  EXPECT_EQ(table().pooledCellCount("Row"), 2u);
  EXPECT_EQ(table().cellForRow({0, 2})->textLabel().text(), "Row 0.2");
}

TEST_F(UiTableView, BatchUpdatesMoveCellsOrReloadWholeWhenCountsDoNotAddUp) {
  test::ScreenFixture fixture;
  auto cellOf = [&](int row) { return table().cellForRow({0, row}); };
  auto row1 = cellOf(1);
  auto row3 = cellOf(3);
  // Row 3 is selected so the batch update below can show the selection following its row.
  table().selectRow(IndexPath{0, 3}, false, TableViewScrollPosition::none);

  // Delete row 1 and insert a new row 0: row 3 stays row 3, row 1's cell goes.
  screen->rows->rows = {10};
  screen->rows->asked.clear();
  std::optional<bool> finished;
  table().performBatchUpdates(
      [&] {
        table().deleteRows({{0, 1}});
        table().insertRows({{0, 0}});
      },
      [&](bool done) { finished = done; });
  EXPECT_EQ(cellOf(3), row3);
  EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{0, 3}));
  EXPECT_EQ(screen->rows->asked, (std::vector<IndexPath>{{0, 0}}));
  EXPECT_NE(cellOf(1), row1);
  fixture.settle();
  EXPECT_EQ(finished, true);

  // The data source still says 10 after an insert: logged, reloaded whole.
  std::vector<std::string> logged;
  SystemLog::setCapture([&](LogPriority, std::string_view text) { logged.emplace_back(text); });
  screen->rows->asked.clear();
  // One insert with no change to the count makes 11 against the source's 10. The table logs it,
  // reloads every visible row and reports false to the completion.
  table().performBatchUpdates([&] { table().insertRows({{0, 2}}); }, [&](bool done) { finished = done; });
  SystemLog::setCapture({});
  fixture.settle();
  EXPECT_EQ(finished, false);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("section 0 has 10 rows where the updates make 11"), std::string::npos);
  EXPECT_EQ(screen->rows->asked.size(), 5u) << "every visible row asked again";

  // A delete outside the table is refused the same way.
  table().deleteRows({{0, 40}});
  // Row 40 lies past the ten rows, so nothing changes.
  EXPECT_EQ(liveRows(table()), (std::vector<int>{0, 1, 2, 3, 4}));
  // A real delete shifts the rows below.
  auto row4 = cellOf(4);
  // The source drops to nine first, so deleting row 0 is consistent and each row below moves up
  // one with its cell.
  screen->rows->rows = {9};
  table().deleteRows({{0, 0}});
  EXPECT_EQ(cellOf(3), row4);
}

TEST_F(UiTableView, SwipeActionsAndSelection) {
  // The delegate's canEditRowAt decides; once it allows, there is a single "Delete" action that
  // commits the given path.
  EXPECT_TRUE(table().swipeActions({0, 1}).empty()) << "not editable";
  screen->rows->editable = true;
  auto actions = table().swipeActions({0, 1});
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]->title(), "Delete");
  actions[0]->perform({0, 1});
  EXPECT_EQ(screen->rows->committed, (std::vector<IndexPath>{{0, 1}}));
  // A path past the section's rows gets no actions, even when editable.
  EXPECT_TRUE(table().swipeActions({0, 99}).empty());

  EXPECT_TRUE(table().tapRow({0, 2}));
  EXPECT_TRUE(table().cellForRow({0, 2})->isSelected());
  // Only rows with live cells can be tapped, and none when selection is off.
  EXPECT_FALSE(table().tapRow({0, 8})) << "off screen";
  table().setAllowsSelection(false);
  EXPECT_FALSE(table().tapRow({0, 1}));
}

TEST_F(UiTableView, DescriberShowsSectionsWithLiveRows) {
  test::ScreenFixture fixture;
  // Set before the screen is shown, so the first layout already sees two sections, of 2 and 6
  // rows.
  screen->rows->rows = {2, 6};
  table().reloadData();
  fixture.show(screen);
  fixture.window()->setFrame(Rect(0, 0, 320, 200));
  screen->view()->setFrame(Rect(0, 0, 320, 200));
  table().scrollToRow({1, 1}, TableViewScrollPosition::top, false);
  // Section 0 has no header and its two rows end at 88, so section 1's 28-point header spans 88 to
  // 116. Row 1.0 fills 116 to 160, and scrolling row 1.1 to the top gives offset 160.
  EXPECT_EQ(table().rectForHeader(1), Rect(0, 88, 320, 28));
  EXPECT_EQ(table().contentOffset(), (Point{0, 160}));
  // The view shows 160 to 360, rows 1.1 to 1.5. Section 0 shows only its count, since none of its
  // rows is visible.
  EXPECT_EQ(fixture.describe(),
            "screen TableScreen\n"
            "  table\n"
            "    section 0 rows=2\n"
            "    section 1 \"Second\" rows=6\n"
            "      row 1\n"
            "        label \"Row 1.1\"\n"
            "      row 2\n"
            "        label \"Row 1.2\"\n"
            "      row 3\n"
            "        label \"Row 1.3\"\n"
            "      row 4\n"
            "        label \"Row 1.4\"\n"
            "      row 5\n"
            "        label \"Row 1.5\"\n");
}

TEST_F(UiTableView, SkeletonShowsPlaceholdersAndHidingReloads) {
  test::ScreenFixture fixture;
  // One placeholder row per section, built from the "Row" cell kind.
  struct Skeleton final : SkeletonTableViewDataSource {
    int numberOfRowsInSection(TableView&, int) override { return 1; }
    std::string cellIdentifierForRowAt(TableView&, IndexPath) override { return "Row"; }
  };
  auto skeleton = std::make_shared<Skeleton>();
  table().setSkeletonDataSource(skeleton);
  table().showAnimatedSkeleton();
  EXPECT_TRUE(table().isSkeletonActive());
  EXPECT_EQ(table().skeletonRows().size(), 1u);
  screen->rows->asked.clear();
  // Hiding the skeleton reloads from the real data source, which asks again for the five visible
  // rows.
  table().hideSkeleton();
  EXPECT_FALSE(table().isSkeletonActive());
  EXPECT_EQ(screen->rows->asked.size(), 5u);
}

// Twenty items from the "ActionCell" class.
struct Items final : CollectionViewDataSource, CollectionViewDelegate {
  // Twenty items in each section asked about; selections are recorded in tap order.
  int count = 20;
  std::vector<IndexPath> selected;
  int numberOfItemsInSection(CollectionView&, int) override { return count; }
  std::shared_ptr<CollectionViewCell> cellForItemAt(CollectionView& view, IndexPath path) override {
    return view.dequeueReusableCell("ActionCell", path);
  }
  void didSelectItemAt(CollectionView&, IndexPath path) override { selected.push_back(path); }
};

TEST(UiCollectionView, FlowLayoutPlacesItemsAndKeepsVisibleCellsOnly) {
  struct Case {
    const char* name;
    CollectionViewFlowLayout layout;
    Rect expectedItem4;
    std::size_t live;
  };
  CollectionViewFlowLayout vertical;
  vertical.itemSize = {100, 50};
  CollectionViewFlowLayout horizontal = vertical;
  horizontal.scrollDirection = CollectionViewScrollDirection::horizontal;
  CollectionViewFlowLayout estimated = vertical;
  estimated.estimatedItemSize = {150, 40};
  estimated.sectionInset = {5, 5, 5, 5};
  // The expected frames imply 10 points between items and between lines. Vertically, three
  // 100-point items fit 320 and lines at 0, 60, 120 fit 150: 9 live. Horizontally, columns at 0,
  // 110, 220 hold two items each: 6 live. With the 150 by 40 estimate and 5-point insets, 150 + 10
  // + 150 = 310 fits two per line, on lines at 5, 55, 105: 6 live.
  const std::vector<Case> cases{
      {"vertical, 3 per line", vertical, Rect(110, 60, 100, 50), 9},         // lines at 0, 60, 120 inside 150
      {"horizontal, 2 per column", horizontal, Rect(220, 0, 100, 50), 6},  // columns at 0, 110, 220 inside 320
      {"estimate and insets, 2 per line", estimated, Rect(5, 105, 150, 40), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto items = std::make_shared<Items>();
    auto view = std::make_shared<CollectionView>(Rect(0, 0, 320, 150), c.layout);
    view->register_([] { return std::make_shared<CollectionViewCell>(); }, "ActionCell");
    view->setDataSource(items);
    view->setDelegate(items);
    view->layoutIfNeeded();
    EXPECT_EQ(view->frameForItem(IndexPath::forItem(4, 0)), c.expectedItem4);
    EXPECT_EQ(view->visibleCells().size(), c.live);
    EXPECT_EQ(view->cellForItem(IndexPath::forItem(19, 0)), nullptr);
    // Scrolls so the last item gets a cell; a tap is accepted only on an item with a live cell.
    view->dragToEnd();
    EXPECT_NE(view->cellForItem(IndexPath::forItem(19, 0)), nullptr);
    EXPECT_TRUE(view->tapItem(IndexPath::forItem(19, 0)));
    EXPECT_EQ(items->selected, (std::vector<IndexPath>{IndexPath::forItem(19, 0)}));
  }
}

TEST(UiStackView, PlacesArrangedViewsByAxisAlignmentAndSpacing) {
  auto make = [](double w, double h) { return std::make_shared<View>(Rect(0, 0, w, h)); };
  struct Case {
    const char* name;
    LayoutConstraintAxis axis;
    StackViewAlignment alignment;
    StackViewDistribution distribution;
    std::vector<Rect> frames;
  };
  // The hidden third view takes no room or spacing. Fill along the axis gives the second view 120
  // - 20 - 8 = 92 or 200 - 50 - 8 = 142. Centring 20 and 30 in 120 gives 50 and 45. Equal lengths
  // give (120 - 8) / 2 = 56 each, and trailing alignment puts the 50- and 40-wide views at 150 and
  // 160.
  const std::vector<Case> cases{
      {"vertical fill", LayoutConstraintAxis::vertical, StackViewAlignment::fill, StackViewDistribution::fill,
       {Rect(0, 0, 200, 20), Rect(0, 28, 200, 92)}},
      {"horizontal centred", LayoutConstraintAxis::horizontal, StackViewAlignment::center, StackViewDistribution::fill,
       {Rect(0, 50, 50, 20), Rect(58, 45, 142, 30)}},
      {"vertical, equal lengths, trailing", LayoutConstraintAxis::vertical, StackViewAlignment::trailing,
       StackViewDistribution::fillEqually, {Rect(150, 0, 50, 56), Rect(160, 64, 40, 56)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stack = std::make_shared<StackView>(std::vector{make(50, 20), make(40, 30)});
    auto hidden = make(10, 10);
    hidden->setHidden(true);
    stack->addArrangedSubview(hidden);
    stack->setFrame(Rect(0, 0, 200, 120));
    stack->setAxis(c.axis);
    stack->setAlignment(c.alignment);
    stack->setDistribution(c.distribution);
    stack->setSpacing(8);
    stack->layoutIfNeeded();
    EXPECT_EQ(stack->arrangedSubviews()[0]->frame(), c.frames[0]);
    EXPECT_EQ(stack->arrangedSubviews()[1]->frame(), c.frames[1]);
  }
}

}  // namespace
}  // namespace platform
