// The driver's hands on widgets and the picker stand-ins: typing, row
// actions, controls named by the console, pulling and scrolling lists, the search field, pickers answered
// with files (also bad ones), document previews and shares.

#include "platform/foundation/SystemLog.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace platform {
namespace {

// A 2 × 2 picture built from 16 bytes, four per pixel, every byte 200.
Image tinyPicture() { return *Image::fromRGBA(2, 2, std::vector<std::uint8_t>(16, 200)); }

// A list of names with a search field, a refresh control and deletable
// rows; it records what reaches it.
class NamesScreen : public ViewController,
                    public TableViewDataSource,
                    public TableViewDelegate,
                    public SearchResultsUpdating,
                    public SearchControllerDelegate,
                    public ImagePickerControllerDelegate,
                    public DocumentPickerDelegate,
                    public DocumentInteractionControllerDelegate {
 public:
  // Twenty-one names, more than the 500-point table shows at once: "Uma", the last, cannot be
  // tapped until the list is scrolled.
  std::vector<std::string> names{"Ann", "Bob", "Cid", "Dan", "Eve", "Fay", "Gus", "Hal", "Ida", "Jon", "Kim", "Lou",
                                 "Max", "Ned", "Oz", "Pam", "Quin", "Rex", "Sam", "Tom", "Uma"};
  // Each callback appends here in the order it arrives; the tests compare the whole sequence.
  std::vector<std::string> heard;
  std::shared_ptr<TableView> table = std::make_shared<TableView>();
  // The placeholder "Filter" lets the driver reach this field as "filter" or "Filter".
  std::shared_ptr<TextField> filter = std::make_shared<TextField>(Rect(0, 0, 100, 30));
  std::optional<ImagePickerInfo> picked;
  std::vector<std::filesystem::path> documents;

  void viewDidLoad() override {
    table->setFrame(Rect(0, 50, 375, 500));
    table->register_([] { return std::make_shared<TableViewCell>(); }, "Name");
    table->setRefreshControl(std::make_shared<RefreshControl>());
    table->refreshControl()->addTarget(this, "refresh", ControlEvent::valueChanged, [this](Control&) { heard.push_back("refresh"); });
    filter->setPlaceholder("Filter");
    view()->addSubview(filter);
    view()->addSubview(table);
    // The search lives on the navigation item; the driver reaches it by the name "search".
    navigationItem().searchController = std::make_shared<SearchController>();
  }
  // The setters take shared pointers, so the screen passes its own; it is called after the screen
  // is shown and before the first settle.
  void connect(const std::shared_ptr<NamesScreen>& self) {
    table->setDataSource(self);
    table->setDelegate(self);
    navigationItem().searchController->setSearchResultsUpdater(self);
    navigationItem().searchController->setDelegate(self);
  }
  int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(names.size()); }
  std::shared_ptr<TableViewCell> cellForRowAt(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCell("Name", p);
    cell->textLabel().setText(names[static_cast<std::size_t>(p.row)]);
    return cell;
  }
  bool canEditRowAt(TableView&, IndexPath) override { return true; }
  // Two actions for every row. Remove takes the name out first and deletes the row after, so
  // numberOfRowsInSection already counts one fewer when the table updates; Keep has no handler.
  std::optional<std::vector<std::shared_ptr<TableViewRowAction>>> editActionsForRowAt(TableView& t, IndexPath) override {
    auto remove = std::make_shared<TableViewRowAction>(TableViewRowAction::Style::destructive, "Remove",
                                                       [this, &t](TableViewRowAction&, IndexPath p) {
                                                         names.erase(names.begin() + p.row);
                                                         t.deleteRows({p});
                                                       });
    auto keep = std::make_shared<TableViewRowAction>(TableViewRowAction::Style::normal, "Keep", nullptr);
    return std::vector{remove, keep};
  }
  // Reads the name at the selected row, so after a removal the same index gives the next name.
  void didSelectRowAt(TableView&, IndexPath p) override { heard.push_back("select " + names[static_cast<std::size_t>(p.row)]); }
  void scrollViewDidEndDecelerating(ScrollView&) override { heard.push_back("ended"); }
  // "-" stands for absent text and '' for empty text: the search is activated with '' and
  // cancelled with no text at all.
  void updateSearchResults(SearchController& s) override { heard.push_back("update '" + s.searchBar().text().value_or("-") + "'"); }
  void willPresentSearchController(SearchController&) override { heard.push_back("will-present"); }
  void didDismissSearchController(SearchController&) override { heard.push_back("did-dismiss"); }
  // picked is set only when media is delivered, and the picker is closed in both this and the
  // cancel path.
  void didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerInfo& info) override {
    picked = info;
    picker.dismiss(true);
  }
  void imagePickerControllerDidCancel(ImagePickerController& picker) override {
    heard.push_back("picker cancelled");
    picker.dismiss(true);
  }
  // Each pick replaces the list, so two picks leave one path, the last.
  void didPickDocumentsAt(DocumentPickerViewController&, const std::vector<std::filesystem::path>& urls) override {
    documents = urls;
  }
  // The preview is presented from this screen.
  ViewController* viewControllerForPreview(DocumentInteractionController&) override { return this; }
  void didEndPreview(DocumentInteractionController&) override { heard.push_back("preview ended"); }
  std::string className() const override { return "NamesScreen"; }
};

class UiDriver : public ::testing::Test {
 protected:
  // fixture is declared before screen, so both exist before this body runs; connecting after show
  // and then settling leaves the list loaded for every test.
  UiDriver() {
    fixture.show(std::make_shared<NavigationController>(screen));
    screen->connect(screen);
    fixture.settle();
  }
  test::ScreenFixture fixture;
  std::shared_ptr<NamesScreen> screen = std::make_shared<NamesScreen>();
  ScreenDriver& driver() { return fixture.driver(); }
};

TEST_F(UiDriver, RowsSwipesPullsAndScrolls) {
  ASSERT_TRUE(driver().tap("Cid"));
  // Reveals Bob's actions; the journal records the swipe with the titles of both actions.
  ASSERT_TRUE(driver().swipeRow("Bob"));
  const auto offered = driver().candidates();
  EXPECT_EQ(std::ranges::count(offered, "Remove"), 1);
  ASSERT_TRUE(driver().tap("Remove"));
  // Bob sat at index 1, so after his removal Cid moves up to it.
  EXPECT_EQ(screen->names[1], "Cid");
  EXPECT_FALSE(driver().tap("Remove")) << "a touch ends the revealed actions";
  EXPECT_FALSE(driver().tap("Uma")) << "never displayed: not there to tap";
  // Scrolling to the end brings "Uma" in and reports "ended" when the scrolling stops.
  ASSERT_TRUE(driver().scrollToEnd());
  ASSERT_TRUE(driver().tap("Uma"));
  ASSERT_TRUE(driver().pullToRefresh());
  // The pull leaves the control refreshing and fires its valueChanged target, recorded as
  // "refresh".
  EXPECT_TRUE(screen->table->refreshControl()->isRefreshing());
  // No row is named "Nobody", so nothing is swiped or recorded.
  EXPECT_FALSE(driver().swipeRow("Nobody"));
  EXPECT_EQ(screen->heard, (std::vector<std::string>{"select Cid", "ended", "select Uma", "refresh"}));
  const auto lines = Journal::lines();
  EXPECT_NE(std::ranges::find(lines, "swipe Bob: Remove, Keep"), lines.end());
  EXPECT_NE(fixture.describe().find("table (refreshing)"), std::string::npos);
}

TEST_F(UiDriver, TypingClearingReturningAndSearching) {
  ASSERT_TRUE(driver().type("filter", "ab"));
  ASSERT_TRUE(driver().type("Filter", "c"));
  // The second type replaced "ab" rather than appending to it.
  EXPECT_EQ(screen->filter->text(), "c") << "typing replaces the text";
  ASSERT_TRUE(driver().clear("filter"));
  EXPECT_EQ(screen->filter->text(), "");
  // Returns true for a field that exists, even one left empty.
  ASSERT_TRUE(driver().pressReturn("filter"));
  EXPECT_FALSE(driver().type("missing", "x"));

  // The first typing activates the search: will-present, then an update with empty text, then one
  // with "b".
  ASSERT_TRUE(driver().type("search", "b"));
  ASSERT_TRUE(driver().type("search", "o"));
  EXPECT_NE(fixture.describe().find("search text=\"o\" (active)"), std::string::npos) << fixture.describe();
  // Deactivating clears the text, so the updater is asked once more, with none, before
  // did-dismiss.
  screen->navigationItem().searchController->setActive(false);
  // A cancel clears the text and asks the updater once more.
  EXPECT_EQ(screen->heard, (std::vector<std::string>{"will-present", "update ''", "update 'b'", "update 'o'", "update '-'", "did-dismiss"}));
}

// Rows of a settings-like list: each a label and one control.
class ControlRowsScreen : public ViewController, public TableViewDataSource {
 public:
  // Identified "note" and starting as "Draft", so the case-insensitive name NOTE finds it.
  std::shared_ptr<TextField> note = std::make_shared<TextField>(Rect(150, 5, 200, 30));
  std::shared_ptr<Switch> leak = std::make_shared<Switch>(Rect(150, 5, 51, 31));
  std::shared_ptr<SegmentedControl> mode = std::make_shared<SegmentedControl>(std::vector<std::string>{"List", "Map"});
  // The cells are built once in viewDidLoad and returned as they are, so the table always shows
  // these same controls.
  std::vector<std::shared_ptr<TableViewCell>> cells;

  void viewDidLoad() override {
    note->setAccessibilityIdentifier("note");
    note->setText("Draft");
    mode->setFrame(Rect(150, 5, 200, 30));
    // Each row holds its caption in textLabel and its control in contentView; the trailing " *" in
    // "Leak found *" is the mandatory mark the console may leave off.
    for (const auto& [title, control] : std::vector<std::pair<std::string, std::shared_ptr<View>>>{
             {"Inspector note", note}, {"Leak found *", leak}, {"Shown as", mode}}) {
      auto cell = std::make_shared<TableViewCell>();
      cell->textLabel().setText(title);
      cell->contentView().addSubview(control);
      cells.push_back(cell);
    }
    table_->setFrame(Rect(0, 50, 375, 500));
    view()->addSubview(table_);
  }
  // Called after the screen is shown, with the screen's own shared pointer.
  void connect(const std::shared_ptr<ControlRowsScreen>& self) { table_->setDataSource(self); }
  int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(cells.size()); }
  // Returns the prebuilt cell for the row index.
  std::shared_ptr<TableViewCell> cellForRowAt(TableView&, IndexPath p) override { return cells[static_cast<std::size_t>(p.row)]; }

 private:
  std::shared_ptr<TableView> table_ = std::make_shared<TableView>();
};

// The console names a field, switch or segmented control by its identifier
// or by its row's label (with or without the mandatory mark), letter case
// aside; a name with spaces is written in
// double quotes, and a text written in double quotes is taken as it stands
// ("" empties the field).
TEST(UiConsole, NamesControlsByIdentifierOrRowLabel) {
  test::ScreenFixture fixture;
  auto rows = std::make_shared<ControlRowsScreen>();
  fixture.show(std::make_shared<NavigationController>(rows));
  rows->connect(rows);
  fixture.settle();
  std::ostringstream out;
  // The console writes to out; each case clears it first, so the error search sees only that
  // line's output.
  ScreenConsole console(fixture.driver(), out);
  struct Case {
    std::string line;
    std::string error;  // the start of the error line, or empty
    std::function<bool()> done;
  };
  // Cases are run in order and each checks its effect or the start of its error line.
  const std::vector<Case> cases{
      {R"(type "Inspector note" All good)", "", [&] { return rows->note->text() == "All good"; }},
      {R"(type NOTE "  padded ")", "", [&] { return rows->note->text() == "  padded "; }},
      {R"(type note "")", "", [&] { return rows->note->text().empty(); }},
      {R"(switch "leak found" on)", "", [&] { return rows->leak->isOn(); }},
      {R"(switch "Leak found *" off)", "", [&] { return !rows->leak->isOn(); }},
      {R"(segment "Shown as" Map)", "", [&] { return rows->mode->selectedSegmentIndex() == 1; }},
      {R"(type "Inspector note)", "error: the name \"Inspector note has no closing quote", nullptr},
      {R"(type "Inspector note"x y)", "error: a space must follow the quoted name", nullptr},
      {"type note", "error: type takes a field and a text", nullptr},
      {R"(type "" x)", "error: type takes a field and a text", nullptr},
      {R"(switch "Leak found" maybe)", "error: switch takes a switch's name and on or off", nullptr},
      {R"(switch "Inspector note" on)", R"(error: no switch named "Inspector note" on this screen)", nullptr},
      {R"(type "Leak found" x)", R"(error: no field named "Leak found" on this screen)", nullptr},
      {"segment mode", "error: segment takes", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    out.str({});
    // execute returns true even when it prints an error, so the assertion only requires that the
    // line was handled.
    ASSERT_TRUE(console.execute(c.line));
    const std::string printed = out.str();
    // The error line is found anywhere in the output and only its start is compared with the case.
    const auto errorAt = printed.find("error: ");
    if (c.error.empty()) {
      EXPECT_EQ(errorAt, std::string::npos) << printed;
      EXPECT_TRUE(c.done());
    } else {
      ASSERT_NE(errorAt, std::string::npos) << printed;
      EXPECT_EQ(printed.substr(errorAt, c.error.size()), c.error);
    }
  }
  // The journal records console actions in one written form: the row's full label and the text
  // quoted, as in "Leak found *".
  const auto lines = Journal::lines();
  EXPECT_NE(std::ranges::find(lines, R"(type "Inspector note" "All good")"), lines.end());
  EXPECT_NE(std::ranges::find(lines, R"(switch "Leak found *" off)"), lines.end());
}

// A form on screen beside a tab moved out of the window: rows of controls
// (two captioned alike, one identified as another is captioned, disabled
// ones), a Send button, a second list with a row captioned as one of the
// form's, and in the tab a button, a field, a switch and lists a person
// cannot reach.
class ReachScreen : public ViewController, public TableViewDataSource {
 public:
  // A caption for a row and the control placed in that row.
  struct Row {
    std::string caption;
    std::shared_ptr<View> control;
  };
  std::shared_ptr<TextField> firstComment = std::make_shared<TextField>(Rect(150, 5, 200, 30));
  std::shared_ptr<TextField> secondComment = std::make_shared<TextField>(Rect(150, 5, 200, 30));
  // Identified "note" while another row is captioned "Note", so "Note" fits two fields.
  std::shared_ptr<TextField> remark = std::make_shared<TextField>(Rect(150, 5, 200, 30));
  std::shared_ptr<TextField> note = std::make_shared<TextField>(Rect(150, 5, 200, 30));
  std::shared_ptr<TextField> inspector = std::make_shared<TextField>(Rect(150, 5, 200, 30));
  // leak and mode are disabled in viewDidLoad; urgent stays enabled.
  std::shared_ptr<Switch> leak = std::make_shared<Switch>(Rect(150, 5, 51, 31));
  std::shared_ptr<Switch> urgent = std::make_shared<Switch>(Rect(150, 5, 51, 31));
  std::shared_ptr<SegmentedControl> mode = std::make_shared<SegmentedControl>(std::vector<std::string>{"List", "Map"});
  std::shared_ptr<TableView> rowsTable = std::make_shared<TableView>();
  std::shared_ptr<TableView> visitsTable = std::make_shared<TableView>();
  // The tab out of the window.
  std::shared_ptr<View> tab = std::make_shared<View>(Rect(375, 0, 375, 600));
  std::shared_ptr<TextField> hiddenField = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  std::shared_ptr<Switch> hiddenSwitch = std::make_shared<Switch>(Rect(10, 50, 51, 31));
  // 2000 points of content in a 200-point frame: a "scroll" that reached it would move its offset
  // from 0.
  std::shared_ptr<ScrollView> hiddenScroll = std::make_shared<ScrollView>(Rect(0, 100, 375, 200));
  // Has a refresh control, so a pull that reached it would leave it refreshing.
  std::shared_ptr<TableView> hiddenList = std::make_shared<TableView>();
  std::vector<Row> rows;
  std::vector<std::string> heard;

  void viewDidLoad() override {
    remark->setAccessibilityIdentifier("note");
    inspector->setAccessibilityIdentifier("inspector");
    leak->setEnabled(false);
    mode->setFrame(Rect(150, 5, 200, 30));
    mode->setEnabled(false);
    // Two rows captioned "Comment" make that name fit two fields and two rows.
    rows = {{"Comment", firstComment}, {"Comment", secondComment}, {"Remark", remark}, {"Note", note},
            {"Inspector", inspector},  {"Leak found", leak},       {"Urgent", urgent}, {"Shown as", mode}};
    // Lives in the tab, so tapping it must find nothing.
    auto settings = std::make_shared<Button>("Settings", Rect(10, 320, 100, 44));
    settings->setAccessibilityIdentifier("settingsButton");
    settings->addTarget(this, "settings", ControlEvent::touchUpInside, [this](Control&) { heard.push_back("settings"); });
    hiddenField->setPlaceholder("Hidden field");
    hiddenSwitch->setAccessibilityIdentifier("hiddenSwitch");
    hiddenScroll->setContentSize(Size(375, 2000));
    hiddenList->setFrame(Rect(0, 400, 375, 150));
    hiddenList->setRefreshControl(std::make_shared<RefreshControl>());
    for (const auto& view : std::vector<std::shared_ptr<View>>{hiddenField, hiddenSwitch, hiddenScroll, settings, hiddenList})
      tab->addSubview(view);
    view()->addSubview(tab);
    rowsTable->setFrame(Rect(0, 50, 375, 400));
    view()->addSubview(rowsTable);
    // One row captioned "Urgent", the same as a form row, so "swipe Urgent" fits two rows.
    visitsTable->setFrame(Rect(0, 550, 375, 60));
    view()->addSubview(visitsTable);
    auto send = std::make_shared<Button>("Send", Rect(0, 500, 375, 44));
    send->addTarget(this, "send", ControlEvent::touchUpInside, [this](Control&) { heard.push_back("send"); });
    view()->addSubview(send);
  }
  void connect(const std::shared_ptr<ReachScreen>& self) {
    rowsTable->setDataSource(self);
    visitsTable->setDataSource(self);
  }
  // The two tables are told apart by address: the visits table has one row, the form one row per
  // entry in rows.
  int numberOfRowsInSection(TableView& table, int) override {
    return &table == visitsTable.get() ? 1 : static_cast<int>(rows.size());
  }
  std::shared_ptr<TableViewCell> cellForRowAt(TableView& table, IndexPath p) override {
    // A fresh cell on every call, not dequeued; the row's control is added into it each time.
    auto cell = std::make_shared<TableViewCell>();
    if (&table == visitsTable.get()) {
      cell->textLabel().setText("Urgent");
      return cell;
    }
    const Row& row = rows[static_cast<std::size_t>(p.row)];
    cell->textLabel().setText(row.caption);
    cell->contentView().addSubview(row.control);
    return cell;
  }
  std::string className() const override { return "ReachScreen"; }
};

// The console touches only what the description shows, and only what a
// person could: a view out of the window is not there, a name that fits
// two shown controls or rows is refused, a disabled switch or segmented control
// refuses, and a progress overlay (on the screen's view or on its
// navigation screen's) covers what lies beneath it.
TEST(UiConsole, TouchesOnlyWhatAPersonCanReach) {
  test::ScreenFixture fixture;
  auto screen = std::make_shared<ReachScreen>();
  auto navigation = std::make_shared<NavigationController>(screen);
  fixture.show(navigation);
  screen->connect(screen);
  fixture.settle();
  std::ostringstream out;
  ScreenConsole console(fixture.driver(), out);
  // Shared by the cases: one case's before adds an overlay and a later one hides it and adds
  // another.
  std::shared_ptr<ProgressHUD> overlay;
  // Snapshot of the four comment-like fields; untouched holds four empty strings, so a refused
  // type leaves the snapshot equal to it.
  const auto texts = [&] {
    return std::vector<std::string>{screen->firstComment->text(), screen->secondComment->text(), screen->remark->text(),
                                    screen->note->text()};
  };
  const std::vector<std::string> untouched(4);
  struct Case {
    std::string line;
    std::string error;  // the start of the error line, or empty
    std::function<bool(const std::string& printed)> done;
    // Runs before the command, followed by a settle.
    std::function<void()> before = nullptr;
  };
  // The cases depend on their order: "Tabbed" typed in one is checked under the overlay later, and
  // the overlays are added and removed by the cases' before steps.
  const std::vector<Case> cases{
      // Out of the window.
      {"tap settingsButton", R"(error: nothing to tap named "settingsButton")",
       [&](const std::string& printed) { return screen->heard.empty() && printed.find("Settings") == std::string::npos; }},
      {R"(type "Hidden field" x)", R"(error: no field named "Hidden field" on this screen)",
       [&](const std::string&) { return screen->hiddenField->text().empty(); }},
      {"switch hiddenSwitch on", R"(error: no switch named "hiddenSwitch" on this screen)",
       [&](const std::string&) { return !screen->hiddenSwitch->isOn(); }},
      {"scroll", "", [&](const std::string&) { return screen->hiddenScroll->contentOffset().y == 0; }},
      // Two fits, by the same row label or by an identifier and a label.
      {"type Comment hello", R"(error: "Comment" names more than one field; candidates: Comment, Comment)",
       [&](const std::string&) { return texts() == untouched; }},
      {"type Note hello", R"(error: "Note" names more than one field; candidates: Remark (note), Note)",
       [&](const std::string&) { return texts() == untouched; }},
      {"swipe Urgent", R"(error: "Urgent" names more than one row; candidates: Urgent, Urgent)",
       [&](const std::string&) { return std::ranges::none_of(Journal::lines(), [](const std::string& line) { return line.starts_with("swipe"); }); }},
      {"swipe Comment", R"(error: "Comment" names more than one row; candidates: Comment, Comment)", nullptr},
      // Disabled controls.
      {R"(switch "Leak found" on)", R"(error: the switch "Leak found" is disabled)", [&](const std::string&) { return !screen->leak->isOn(); }},
      {R"(segment "Shown as" Map)", R"(error: the segmented control "Shown as" is disabled)",
       [&](const std::string&) { return screen->mode->selectedSegmentIndex() != 1; }},
      // The argument reader.
      {R"(type inspector "unclosed)", R"(error: the text "unclosed has no closing quote)",
       [&](const std::string&) { return screen->inspector->text().empty(); }},
      {R"(type inspector ")", R"(error: the text " has no closing quote)", [&](const std::string&) { return screen->inspector->text().empty(); }},
      {R"(segment "Shown as" "Map)", R"(error: the text "Map has no closing quote)", nullptr},
      {"type\tinspector\tTabbed", "", [&](const std::string&) { return screen->inspector->text() == "Tabbed"; }},
      {"switch Urgent ON", "", [&](const std::string&) { return screen->urgent->isOn(); }},
      {"switch\tUrgent\tOff", "", [&](const std::string&) { return !screen->urgent->isOn(); }},
      // Under the overlay the form's sending lays over its navigation screen.
      {"tap Send", R"(error: "Send" lies under a progress overlay)", [&](const std::string&) { return screen->heard.empty(); },
       [&] { overlay = ProgressHUD::showAdded(*navigation->view(), true); }},
      {"type inspector again", R"(error: the field "inspector" lies under a progress overlay)",
       [&](const std::string&) { return screen->inspector->text() == "Tabbed"; }},
      {"switch Urgent on", R"(error: the switch "Urgent" lies under a progress overlay)",
       [&](const std::string&) { return !screen->urgent->isOn(); }},
      {"scroll", "error: the list on screen lies under a progress overlay", nullptr},
      {"screen", "", [&](const std::string& printed) { return printed.find("\n  hud\n") != std::string::npos; }},
      // Under one on the screen's own view; gone, the form is reached again.
      {"tap Send", R"(error: "Send" lies under a progress overlay)", [&](const std::string&) { return screen->heard.empty(); },
       [&] {
         // The overlay on the navigation view goes first, so only the one on the screen's own view
         // covers the form in this case.
         overlay->hide(false);
         overlay = ProgressHUD::showAdded(*screen->view(), false);
       }},
      {"tap Send", "", [&](const std::string&) { return screen->heard == std::vector<std::string>{"send"}; }, [&] { overlay->hide(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The settle after before lays out any new overlay before the command is read.
    if (c.before) c.before();
    fixture.settle();
    out.str({});
    ASSERT_TRUE(console.execute(c.line));
    const std::string printed = out.str();
    const auto errorAt = printed.find("error: ");
    // When no error is printed, min keeps substr from throwing and the comparison fails instead.
    if (c.error.empty()) EXPECT_EQ(errorAt, std::string::npos) << printed;
    else EXPECT_EQ(printed.substr(std::min(errorAt, printed.size()), c.error.size()), c.error) << printed;
    if (c.done) {
      EXPECT_TRUE(c.done(printed)) << printed;
    }
  }
  // Out of the window or under an overlay, nothing is pulled.
  EXPECT_FALSE(fixture.driver().pullToRefresh());
  // The hidden list's refresh control was never started.
  EXPECT_FALSE(screen->hiddenList->refreshControl()->isRefreshing());
}

TEST_F(UiDriver, PickersAnswerWithFilesOrCancel) {
  const auto photo = fixture.home() / "photo.png";
  {
    auto png = tinyPicture().pngData();
    // The PNG bytes are written as binary.
    std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // Text in a .jpg file: the picker cannot decode it.
    std::ofstream(fixture.home() / "broken.jpg") << "not a picture";
    std::ofstream(fixture.home() / "report.pdf") << "%PDF-1.4";
  }
  struct Case {
    std::string file;
    bool picked;
  };
  // The order is a bad file, a cancel and then the good photo, so only the last case delivers a
  // picture.
  for (const auto& c : std::vector<Case>{{(fixture.home() / "broken.jpg").string(), false}, {"cancel", false}, {photo.string(), true}}) {
    SCOPED_TRACE(c.file);
    screen->picked.reset();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(ImagePickerControllerSourceType::savedPhotosAlbum);
    picker->setDelegate(screen);
    // Presented without animation and settled, so the driver finds the picker open.
    screen->present(picker, false);
    fixture.settle();
    // The driver answers the picker in all three cases, so the pick reports true even when nothing
    // is delivered.
    ASSERT_TRUE(driver().pick(c.file));
    EXPECT_EQ(screen->picked.has_value(), c.picked);
    // After each answer the navigation controller is on top again.
    EXPECT_EQ(fixture.window()->topPresentedViewController()->className(), "NavigationController") << "the picker closed";
  }
  // picked still holds the last case's result, the 2 × 2 photo.
  EXPECT_EQ(screen->picked->originalImage->pixelWidth(), 2);
  EXPECT_EQ(screen->picked->imageURL, photo);
  // The undecodable file and the "cancel" answer each produced one cancel.
  EXPECT_EQ(std::ranges::count(screen->heard, "picker cancelled"), 2) << "an undecodable file cancels";
  EXPECT_FALSE(driver().pick(photo.string())) << "no picker open";

  // Switched off and back on, so the camera is available again afterwards.
  ImagePickerController::setSourceTypeAvailable(ImagePickerControllerSourceType::camera, false);
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::camera));
  ImagePickerController::setSourceTypeAvailable(ImagePickerControllerSourceType::camera, true);

  // Documents: two picks of one name give two copies in tmp/.
  for (int i = 0; i < 2; ++i) {
    // A new document picker for each of the two picks.
    auto documents = std::make_shared<DocumentPickerViewController>();
    documents->setDelegate(screen);
    screen->present(documents, false);
    fixture.settle();
    ASSERT_TRUE(driver().pick((fixture.home() / "report.pdf").string()));
  }
  // Each pick replaced the list, so it holds only the second copy.
  ASSERT_EQ(screen->documents.size(), 1u);
  // The second copy of the same name gets "-2" and the first keeps the plain name.
  EXPECT_EQ(screen->documents[0], fixture.home() / "tmp" / "report-2.pdf");
  EXPECT_TRUE(std::filesystem::exists(fixture.home() / "tmp" / "report.pdf"));
  // A start and a stop in pairs leave the count of open accesses as it was.
  const int before = openSecurityScopedAccesses();
  EXPECT_TRUE(startAccessingSecurityScopedResource(screen->documents[0]));
  stopAccessingSecurityScopedResource(screen->documents[0]);
  EXPECT_EQ(openSecurityScopedAccesses(), before);

  // A preview of the copy, ended by the driver.
  DocumentInteractionController preview(screen->documents[0]);
  preview.setDelegate(screen);
  EXPECT_TRUE(preview.presentOptionsMenu({}, *screen->view(), true));
  ASSERT_TRUE(preview.presentPreview(false));
  fixture.settle();
  // The preview appears in the description as a screen named by the file's name.
  EXPECT_NE(fixture.describe().find("screen DocumentPreview \"report-2.pdf\""), std::string::npos);
  // Ending the preview by the driver tells the delegate, whose "preview ended" is the last thing
  // heard.
  ASSERT_TRUE(driver().endPreview());
  EXPECT_FALSE(preview.isPreviewing());
  EXPECT_EQ(screen->heard.back(), "preview ended");
  // The file does not exist, so there is nothing to preview.
  EXPECT_FALSE(DocumentInteractionController(fixture.home() / "none.pdf").presentPreview(false));

  // The share sheet reports the activity chosen.
  std::optional<std::pair<std::optional<std::string>, bool>> shared;
  auto sheet = std::make_shared<ActivityViewController>(std::vector<std::any>{std::string("text")});
  sheet->setCompletionWithItemsHandler([&](std::optional<std::string> type, bool done) { shared.emplace(type, done); });
  screen->present(sheet, false);
  fixture.settle();
  // Completing with no activity chosen reports done as false.
  sheet->complete(std::nullopt);
  fixture.settle();
  ASSERT_TRUE(shared);
  EXPECT_FALSE(shared->second);

  auto tip = std::make_shared<TooltipView>("Scan here");
  tip->show(*screen->view(), Rect(10, 10, 20, 20));
  // While shown, the tooltip is described as a label with its text.
  EXPECT_NE(fixture.describe().find("label \"Scan here\""), std::string::npos);
  tip->dismiss();
  EXPECT_FALSE(tip->isShown());
}

}  // namespace
}  // namespace platform
