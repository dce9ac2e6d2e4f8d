// The describer's picture of the widgets and the driver's hands on the
// controls; collection cells from a nib.

#include "platform/foundation/Bundle.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform {
namespace {

// Empty subclass of CollectionViewCell; the test registers it with Nib under "PickerAddCell", so
// the nib's "class" key can build one.
class PickerAddCell : public CollectionViewCell {};

// Three items: the first from the "PickerAddCell" nib, the others from
// the "ActionCell" class.
struct ThreeItems final : CollectionViewDataSource {
  // Three items whatever the section, so the description lists items 0.0, 0.1 and 0.2.
  int numberOfItemsInSection(CollectionView&, int) override { return 3; }
  std::shared_ptr<CollectionViewCell> cellForItemAt(CollectionView& view, IndexPath path) override {
    // Item 0 is dequeued under the nib registration and items 1 and 2 under the factory one; each
    // identifier must match a name given to register_ in viewDidLoad, or there is no cell to
    // dequeue.
    auto cell = view.dequeueReusableCell(path.item() == 0 ? "PickerAddCell" : "ActionCell", path);
    // Only the factory cells get a label: the nib cell already holds its "Add" button. The text
    // comes from the item number, so item 2 reads "Action 2".
    if (path.item() > 0) {
      auto label = std::make_shared<Label>();
      label->setText("Action " + std::to_string(path.item()));
      cell->contentView().addSubview(label);
    }
    return cell;
  }
};

// Puts one of each widget on screen so the describer's line for each can be checked, in the order
// the views are added.
class WidgetsScreen : public ViewController {
 public:
  // Must be set before the screen is shown, because viewDidLoad hands it to the nib registration;
  // the test assigns it before fixture.show.
  std::shared_ptr<const Bundle> bundle;
  // Held as a shared_ptr member so the data source lives as long as the screen.
  std::shared_ptr<ThreeItems> items = std::make_shared<ThreeItems>();
  void viewDidLoad() override {
    auto collection = std::make_shared<CollectionView>(Rect(0, 0, 375, 100));
    CollectionViewFlowLayout layout;
    layout.itemSize = {100, 100};
    collection->setCollectionViewLayout(layout);
    // The nib is found by name inside bundle and builds its root through the class registered with
    // Nib::registerClass.
    collection->register_(NibReference{"PickerAddCell", bundle}, "PickerAddCell");
    collection->register_([] { return std::make_shared<CollectionViewCell>(); }, "ActionCell");
    collection->setDataSource(items);
    auto toggle = std::make_shared<Switch>();
    toggle->setAccessibilityIdentifier("remember");
    auto segments = std::make_shared<SegmentedControl>(std::vector<std::string>{"List", "Map"});
    segments->setAccessibilityIdentifier("mode");
    // Starts on "List"; the driver later selects "Map", which is why the description brackets Map.
    segments->setSelectedSegmentIndex(0);
    auto date = std::make_shared<DatePicker>();
    date->setAccessibilityIdentifier("due");
    date->setDatePickerMode(DatePickerMode::date);
    auto pages = std::make_shared<PageControl>();
    pages->setNumberOfPages(4);
    // Page index 1 of 4 is described as "pages 2/4": the description counts pages from one.
    pages->setCurrentPage(1);
    auto bar = std::make_shared<ProgressView>();
    // A progress of 0.25 is described as "progress 25%".
    bar->setProgress(0.25);
    auto spinner = std::make_shared<ActivityIndicatorView>();
    spinner->startAnimating();
    // Never started: the expected description has one "spinner" line only, for the animating
    // indicator.
    auto stopped = std::make_shared<ActivityIndicatorView>();
    auto web = std::make_shared<WebView>(Rect(0, 0, 10, 10), WebViewConfiguration{});
    // The order of this list is the order of the sibling lines in the description.
    for (const std::shared_ptr<View>& v : std::vector<std::shared_ptr<View>>{collection, toggle, segments, date, pages, bar, spinner, stopped, web})
      view()->addSubview(v);
  }
  // Gives the name printed after "screen" on the description's first line.
  std::string className() const override { return "WidgetsScreen"; }
};

TEST(UiDescriberWidgets, ControlsCollectionsAndTheDriversHands) {
  test::ScreenFixture fixture;
  // The bundle below is rooted at home/res, so the nib lookup for "PickerAddCell" finds
  // res/nibs/PickerAddCell.nib.
  std::filesystem::create_directories(fixture.home() / "res" / "nibs");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // screen loads it.
  std::ofstream(fixture.home() / "res" / "nibs" / "PickerAddCell.nib")
      << R"({"class": "PickerAddCell", "subviews": [{"class": "Button", "title": "Add"}]})";
  // Must come before show: loading the screen makes cells, and making the nib cell needs this
  // class.
  Nib::registerClass("PickerAddCell", [] { return std::make_shared<PickerAddCell>(); });
  auto screen = std::make_shared<WidgetsScreen>();
  screen->bundle = std::make_shared<Bundle>(Bundle::Info{}, fixture.home() / "res");
  fixture.show(screen);

  // The driver finds the control by its accessibility identifier and returns true once it has set
  // it.
  ASSERT_TRUE(fixture.driver().setSwitch("remember", true));
  ASSERT_TRUE(fixture.driver().selectSegment("mode", "Map"));
  ASSERT_TRUE(fixture.driver().setDate("due", std::chrono::sys_days{std::chrono::year{2027} / 5 / 6}));
  // "Globe" is not one of the segments, so the driver refuses and "Map" stays selected.
  EXPECT_FALSE(fixture.driver().selectSegment("mode", "Globe"));
  // No view has the identifier "nothing", so nothing is switched.
  EXPECT_FALSE(fixture.driver().setSwitch("nothing", true));
  // Each nesting level indents two more spaces; collection items are named section.item, and
  // identifiers follow as id=.
  EXPECT_EQ(fixture.describe(),
            "screen WidgetsScreen\n"
            "  collection\n"
            "    item 0.0\n"
            "      button \"Add\"\n"
            "    item 0.1\n"
            "      label \"Action 1\"\n"
            "    item 0.2\n"
            "      label \"Action 2\"\n"
            "  switch on id=remember\n"
            "  segments List [Map] id=mode\n"
            "  date picker date 2027-05-06 id=due\n"
            "  pages 2/4\n"
            "  progress 25%\n"
            "  spinner\n"
            "  web (blank) loaded\n");
}

// A pager of three pages side by side in a paging scroll view, on its
// middle page, over a bar waiting below the window and a strip half in.
class PagerScreen : public ViewController {
 public:
  std::shared_ptr<ScrollView> scroll;
  void viewDidLoad() override {
    // Sizes everything from the screen's own bounds, so one page is exactly one window wide.
    const Rect bounds = view()->bounds();
    const double width = bounds.width(), height = bounds.height();
    scroll = std::make_shared<ScrollView>(bounds);
    scroll->setPagingEnabled(true);
    // Three widths of content give three pages; with paging, a swipe moves by one width.
    scroll->setContentSize({3 * width, height});
    for (int page = 0; page < 3; ++page) {
      // Page n starts at x = n × width, so at offset 0 only page 0 would be in view.
      auto content = std::make_shared<View>(Rect(page * width, 0, width, height));
      auto title = std::make_shared<Label>(Rect(16, 100, width - 32, 24));
      title->setText("Page " + std::to_string(page + 1));
      content->addSubview(title);
      auto list = std::make_shared<TableView>(Rect(0, 200, width, 300));
      list->setAccessibilityIdentifier("list" + std::to_string(page + 1));
      content->addSubview(list);
      scroll->addSubview(content);
    }
    // An offset of one width shows the middle page, so only "Page 2" and list2 are described.
    scroll->setContentOffset({width, 0});
    view()->addSubview(scroll);
    auto dots = std::make_shared<PageControl>(Rect(0, height - 60, width, 20));
    dots->setNumberOfPages(3);
    dots->setCurrentPage(1);
    view()->addSubview(dots);
    // Starts at y = height, just below the window, so "Draft saved" does not appear in the
    // description.
    auto waiting = std::make_shared<View>(Rect(0, height, width, 50));
    auto message = std::make_shared<Label>(Rect(16, 10, width - 32, 30));
    message->setText("Draft saved");
    waiting->addSubview(message);
    view()->addSubview(waiting);
    // Spans x from -20 to 10: 10 points lie inside the window, and a view partly inside is still
    // described.
    auto strip = std::make_shared<Label>(Rect(-20, 40, 30, 20));
    strip->setText("Half in");
    view()->addSubview(strip);
  }
  std::string className() const override { return "PagerScreen"; }
};

TEST(UiDescriberWidgets, OnlyWhatLiesWithinTheWindowShows) {
  test::ScreenFixture fixture;
  auto screen = std::make_shared<PagerScreen>();
  fixture.show(screen);
  EXPECT_EQ(fixture.describe(),
            "screen PagerScreen\n"
            "  label \"Page 2\"\n"
            "  table id=list2\n"
            "  pages 2/3\n"
            "  label \"Half in\"\n");
  // A swipe brings the last page in, and only it.
  fixture.driver().swipePager("left");
  // After the swipe the offset is two widths and only page 3 is in view.
  const std::string shown = fixture.describe();
  // The label and its list must follow one another, the table line right under "Page 3".
  EXPECT_NE(shown.find("label \"Page 3\"\n  table id=list3\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Page 2"), std::string::npos) << shown;
}

}  // namespace
}  // namespace platform
