// The driver on a list whose rows hold buttons and whose search bar is the
// table's header (no search on the navigation item): buttons are tapped as
// "ROW/BUTTON" (by their own name in a row without a caption), "type search"
// reaches the header's search.

#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Control.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform {
namespace {

class RowButtonsScreen : public ViewController, public TableViewDataSource, public SearchResultsUpdating {
 public:
  std::vector<std::string> rows{"Pump", "Valve", ""};
  std::vector<std::string> heard;
  std::shared_ptr<TableView> table = std::make_shared<TableView>();
  std::shared_ptr<SearchController> search = std::make_shared<SearchController>();

  void viewDidLoad() override {
    table->setFrame(Rect(0, 0, 375, 600));
    table->register_([] { return std::make_shared<TableViewCell>(); }, "Row");
    search->searchBarView()->setFrame(Rect(0, 0, 375, 56));
    table->setTableHeaderView(search->searchBarView());
    view()->addSubview(table);
  }
  int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(rows.size()); }
  std::shared_ptr<TableViewCell> cellForRowAt(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Row", p);
    const auto name = rows[static_cast<std::size_t>(p.row)];
    cell->textLabel().setText(name);
    if (name.empty()) {
      // A row of its own for one button, without a caption.
      auto add = std::make_shared<Button>("Add a row", Rect(16, 8, 288, 28));
      add->addTarget(this, "add", ControlEvent::touchUpInside, [this](Control&) { heard.push_back("add"); });
      cell->addSubview(add);
      return cell;
    }
    auto options = std::make_shared<Button>(Rect(300, 0, 44, 44));
    options->setAccessibilityIdentifier("optionsButton");
    options->addTarget(this, "options", ControlEvent::touchUpInside, [this, name](Control&) { heard.push_back("options " + name); });
    cell->addSubview(options);
    return cell;
  }
  void updateSearchResults(SearchController& s) override { heard.push_back("search " + s.searchBar().text().value_or("")); }
  std::string className() const override { return "RowButtonsScreen"; }
};

TEST(UiDriverList, RowButtonsAndTheSearchBarInTheListHeader) {
  test::ScreenFixture fixture;
  auto screen = std::make_shared<RowButtonsScreen>();
  fixture.show(std::make_shared<NavigationController>(screen));
  screen->table->setDataSource(screen);
  screen->search->setSearchResultsUpdater(screen);
  fixture.settle();
  screen->table->reloadData();
  fixture.settle();

  const auto offered = fixture.driver().candidates();
  EXPECT_EQ(std::ranges::count(offered, "Valve/optionsButton"), 1) << ::testing::PrintToString(offered);
  ASSERT_TRUE(fixture.driver().tap("Valve/optionsButton"));
  EXPECT_FALSE(fixture.driver().tap("optionsButton")) << "a row's button is named with its row";
  ASSERT_TRUE(fixture.driver().tap("Add a row")) << ::testing::PrintToString(offered);
  EXPECT_EQ(std::ranges::count(offered, "/Add a row"), 0);

  ASSERT_TRUE(fixture.driver().type("search", "pu"));
  // Activated first (the updater is asked with no text), then typed into.
  EXPECT_EQ(screen->heard, (std::vector<std::string>{"options Valve", "add", "search ", "search pu"}));
  const auto lines = Journal::lines();
  EXPECT_NE(std::ranges::find(lines, "type search \"pu\""), lines.end());

  // Once its controller is gone, the bar left in the header takes no text.
  screen->search.reset();
  EXPECT_FALSE(fixture.driver().type("search", "x"));
}

}  // namespace
}  // namespace platform
