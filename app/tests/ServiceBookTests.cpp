/*
 * Checks the service book at two levels. First come the plain rules: filing a report date into a
 * period relative to "now" in a given calendar, the section model that groups paged reports by
 * those periods, and the helpers that build row texts and the documents folder. Then come screen
 * tests on the ServiceBookScreensTest fixture, which drive the tab bar controller against a
 * scripted peer that serves JSON fixtures. The fixture pins the clock before each screen test so
 * the period sections do not depend on when the tests run. Reports travel from the peer's
 * "formDatas" calls into the reports tab in pages of 50, while the documents tab lists a folder
 * derived from the thing id.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "modules/folder/controller/FolderTableViewController.h"
#include "modules/form/FormPreviewViewController.h"
#include "modules/servicebook/ServiceBookFormDataTableViewCell.h"
#include "modules/servicebook/ServiceBookSection.h"
#include "modules/servicebook/ServiceBookTabBarViewController.h"
#include "modules/servicebook/ServiceBookTableViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TextCase.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "services/form/tests/FormTemplates.h"
#include "tests/ServiceBookScreensFixture.h"

namespace halvane {
namespace {

using nlohmann::json;
using Period = ServiceBookSection::Period;
using Date = std::chrono::system_clock::time_point;

// An instant written in UTC ("2021-03-10 11:00").
Date utc(const std::string& text) {
  // Parses the text with a fixed pattern, POSIX locale and UTC zone, and dereferences the result
  // without a check, so callers must pass exactly "yyyy-MM-dd HH:mm".
  return *platform::DateFormatter::withDateFormat("yyyy-MM-dd HH:mm", "en_US_POSIX", "UTC").date(text);
}

// Builds report details with a fixed template named "Daily check" and fixed user names; the title
// stays empty unless given, which lets tests see the fallback to the template's name.
plexa::FormDataDetails report(const std::string& id, Date created, std::optional<std::string> title = std::nullopt) {
  return {id, created, {"#no-id-available", "Daily check"}, {"Ada", "Lovelace"}, std::move(title)};
}

// Each case files `date` relative to `now` in a Paris calendar; the expected values show the
// precedence today, yesterday, this week, this month, this year, then other.
TEST(ServiceBookRules, PeriodsInAPinnedCalendar) {
  const platform::Calendar paris("en_US", "Europe/Paris");
  struct Case {
    const char* name;
    std::string now, date;
    Period period;
  };
  for (const auto& c : std::vector<Case>{
           {"today", "2021-03-10 11:00", "2021-03-10 07:00", Period::today},
           // Yesterday is in this week too: yesterday wins.
           {"yesterday", "2021-03-10 11:00", "2021-03-09 09:00", Period::yesterday},
           {"this week", "2021-03-10 11:00", "2021-03-07 09:00", Period::thisWeek},
           {"this month", "2021-03-10 11:00", "2021-03-02 09:00", Period::thisMonth},
           {"this year", "2021-03-10 11:00", "2021-01-15 09:00", Period::thisYear},
           // Sunday 28 February and Wednesday 3 March share a calendar week but
           // not its number in the month.
           {"week across a month", "2021-03-03 11:00", "2021-02-28 09:00", Period::thisYear},
           {"last year", "2021-01-02 11:00", "2020-12-31 09:00", Period::other},
           // 23:30 UTC is already the next day in Paris.
           {"zone", "2021-03-10 11:00", "2021-03-09 23:30", Period::today},
           // Further apart than the clock's count of nanoseconds reaches
           // (about 292 years), in the same week of their months.
           {"a date of 1678", "2024-06-13 11:00", "1678-06-18 12:00", Period::other},
           {"a date of 2261 in 1678", "1678-06-18 12:00", "2261-07-15 12:00", Period::other},
       }) {
    // All cases share one assertion, so the trace names the failing case in the message.
    SCOPED_TRACE(c.name);
    // In the zone case, 23:30 UTC on 9 March is 00:30 on 10 March in Paris (UTC+1 in March), so it
    // is today. The 1678 and 2261 cases sit more than 292 years from `now`, past what a signed
    // 64-bit count of nanoseconds can hold, and must still land in other.
    EXPECT_EQ(ServiceBookSection::period(utc(c.date), utc(c.now), paris), c.period);
  }
  // The key for this week is the one for the last seven days, and other uses the key for previous
  // years.
  EXPECT_STREQ(ServiceBookSection::labelKey(Period::thisWeek), "DATE_LAST_7_DAYS");
  EXPECT_STREQ(ServiceBookSection::labelKey(Period::other), "DATE_PREVIOUS_YEARS");
}

// Sections are rebuilt from everything inserted so far, so their order follows the periods and not
// the order in which the pages arrived.
TEST(ServiceBookRules, SectionsFollowThePeriodsWhateverTheirArrival) {
  platform::TableView table;
  ServiceBookSection model;
  const platform::Calendar paris("en_US", "Europe/Paris");
  const auto now = utc("2021-03-10 11:00");
  // The first page holds report a (15 January, this year) and report b (9 March, yesterday, with
  // now on 10 March).
  model.insert(std::make_shared<plexa::Pagined<plexa::FormDataDetails>>(
      std::vector{report("a", utc("2021-01-15 09:00")), report("b", utc("2021-03-09 09:00"))}, 0, std::nullopt, 3, true));
  // Inserting alone does not rebuild the sections; regroup files every held report again against
  // the given instant and calendar.
  model.regroup(now, paris);
  ASSERT_EQ(model.numberOfSections(table), 2);
  // Yesterday comes before this year, so the newer period heads the list.
  EXPECT_EQ(model.title(table, 0), ServiceBookSection::label(Period::yesterday));
  // A later page with a newer report puts its section first.
  model.insert(std::make_shared<plexa::Pagined<plexa::FormDataDetails>>(std::vector{report("c", utc("2021-03-10 09:00"))}, 1,
                                                                        std::nullopt, 3, false));
  // After the second page, the sections are today (c), yesterday (b) and this year (a), even
  // though c arrived last.
  model.regroup(now, paris);
  ASSERT_EQ(model.numberOfSections(table), 3);
  EXPECT_EQ(model.object(table, {0, 0}).id, "c");
  EXPECT_EQ(model.object(table, {1, 0}).id, "b");
  EXPECT_EQ(model.object(table, {2, 0}).id, "a");
  // A section index past the end reports zero rows instead of failing.
  EXPECT_EQ(model.numberOfRows(table, 5), 0);
}

TEST(ServiceBookRules, RowTexts) {
  auto details = report("a", utc("2021-03-04 15:16"));
  // Without a title the row shows the template's name.
  EXPECT_EQ(servicebook::reportTitle(details), "Daily check");
  details.title = "Inspection";
  EXPECT_EQ(servicebook::reportTitle(details), "Inspection");
  // The expected date uses short date and time styles in en_US and UTC, the same arguments
  // dateLine receives.
  const auto date = platform::DateFormatter(platform::DateFormatter::Style::short_, platform::DateFormatter::Style::short_, "en_US", "UTC")
                        .string(details.creationDate);
  EXPECT_EQ(servicebook::dateLine(details, "en_US", "UTC"), date + " - Ada Lovelace");
  details.user.firstName.reset();
  // A missing first name becomes an empty string, so the user's names are still joined by a space
  // and a double space follows the dash.
  EXPECT_EQ(servicebook::dateLine(details, "en_US", "UTC"), date + " -  Lovelace");
  // The thing id is wrapped in slashes. A missing id gives "//", and an id that climbs with ".."
  // gives no folder at all.
  EXPECT_EQ(servicebook::documentsFolder("T1"), "/T1/");
  EXPECT_EQ(servicebook::documentsFolder(std::nullopt), "//");
  EXPECT_EQ(servicebook::documentsFolder("../T2"), std::nullopt);
}

class ServiceBookScreen : public test::ServiceBookScreensTest {
 protected:
  // The steps run in order: base setup, then sign-in, then the manual clock at 10 March 11:00 UTC,
  // which the period sections read as "now".
  void SetUp() override {
    ServiceBookScreensTest::SetUp();
    signIn();
    platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(utc("2021-03-10 11:00")));
  }
  void TearDown() override {
    ServiceBookScreensTest::TearDown();
    // Clearing the pinned clock after the base teardown keeps the manual instant from reaching
    // later tests.
    platform::Clock::setCurrent(nullptr);
  }
  // Shapes one form data item as the peer returns it. A title becomes a "title" field with only
  // its string value set, and a null title leaves the data empty so the row falls back to other
  // text.
  static json item(const std::string& id, const std::string& created, json title) {
    json data = json::array();
    if (!title.is_null())
      data.push_back({{"name", "title"}, {"stringValue", title}, {"intValue", nullptr}, {"floatValue", nullptr},
                      {"boolValue", nullptr}, {"stringArrayValue", nullptr}});
    return {{"id", id},
            {"creationDate", created},
            {"formTemplate", plexa::formtest::formTemplate(json::array())},
            {"user", {{"node", {{"firstName", "Ada"}, {"lastName", "Lovelace"}}}}},
            {"data", data},
            {"links", {{"link", nullptr}}}};
  }
  // The configure lambda captures the arguments by reference and sets id, name and tenant before
  // the book is shown.
  std::shared_ptr<ServiceBookTabBarViewController> openBook(std::optional<std::string> thingId, std::optional<std::string> name) {
    return showInitial<ServiceBookTabBarViewController>("Servicebook", [&](ServiceBookTabBarViewController& book) {
      book.thingId = thingId;
      book.thingName = name;
      book.tenant = "halvane";
    });
  }
};

TEST_F(ServiceBookScreen, PagesTheReportsInPeriodSectionsBesideTheThingsDocuments) {
  // Items 0 and 1 are today's reports and the other 118 fall in 2020, so the page holds two
  // sections; only item 0 has a title.
  json items = json::array();
  // The newest two are dated at the clock's instant, which is today in the
  // process's zone whatever that zone is (08:00 UTC was the day before west
  // of UTC-8).
  for (int i = 0; i < 120; ++i)
    items.push_back(item("rq:formdata#" + std::to_string(i), i < 2 ? "2021-03-10T11:00:00.000Z" : "2020-06-01T08:00:00.000Z",
                         i == 0 ? json("Pump") : json(nullptr)));
  // The peer answers every list query from these 120 items, split into pages by the query's start
  // and count.
  peer.fixtures("tindra", {{"formDataItems", items}});
  auto book = openBook("T1", "Pump P-1");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->title(), "Pump P-1");
  ASSERT_EQ(book->tabs.size(), 2u);
  EXPECT_EQ(book->tabTitles(), (std::vector<std::string>{platform::uppercased(text("LOGBOOK_REPORTS_TAB")),
                                                        platform::uppercased(text("LOGBOOK_DOCUMENTS_TAB"))}));
  auto reports = std::dynamic_pointer_cast<ServiceBookTableViewController>(book->tabs[0]);
  auto documents = std::dynamic_pointer_cast<FolderTableViewController>(book->tabs[1]);
  ASSERT_TRUE(reports && documents);
  // The tenant set as a text on the book reaches the reports tab as a custom tenant.
  EXPECT_EQ(reports->tenant, plexa::Tenant::custom("halvane"));
  // The documents tab's folder comes from documentsFolder("T1").
  EXPECT_EQ(documents->within, "/T1/");
  EXPECT_EQ(documents->bucket, plexa::Bucket(plexa::Bucket::Case::assetDocument));
  EXPECT_FALSE(reports->navigationItem().searchController);
  const auto described = screens.describe();
  EXPECT_NE(described.find("button \"" + book->tabTitles()[0] + "\""), std::string::npos) << described;
  EXPECT_NE(described.find("button \"" + book->tabTitles()[1] + "\""), std::string::npos) << described;
  // The documents button scrolls to the folder.
  ASSERT_TRUE(screens.driver().tap(book->tabTitles()[1]));
  settle();
  EXPECT_EQ(book->activeIndex, 1);

  // The reports tab loads its first page even while the documents tab is active.
  ASSERT_TRUE(waitFor([&] { return reports->objects().objects().endIndex() == 50; }));
  auto table = reports->tableView();
  // Today holds items 0 and 1. The 2020 items fall before this year relative to 2021, so they go
  // to previous years.
  ASSERT_EQ(reports->numberOfSections(*table), 2);
  EXPECT_EQ(reports->titleForHeaderInSection(*table, 0), text("DATE_TODAY"));
  EXPECT_EQ(reports->titleForHeaderInSection(*table, 1), text("DATE_PREVIOUS_YEARS"));
  auto first = std::dynamic_pointer_cast<ServiceBookFormDataTableViewCell>(table->cellForRow({0, 0}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->actionNameLabel.lock()->text(), "Pump");
  auto second = std::dynamic_pointer_cast<ServiceBookFormDataTableViewCell>(table->cellForRow({0, 1}));
  // Item 1 has no title and shows "Inspection" instead.
  EXPECT_EQ(second->actionNameLabel.lock()->text(), "Inspection");

  // Scrolling to the end asks for the next pages until the last.
  for (long expected : {100, 120}) {
    table->dragToEnd();
    ASSERT_TRUE(waitFor([&] { return reports->objects().objects().endIndex() == expected; })) << expected;
  }
  // One more drag once all 120 are held sends no further request, so exactly three list calls are
  // made.
  table->dragToEnd();
  settle();
  const auto lists = calls("formDatas");
  ASSERT_EQ(lists.size(), 3u);
  std::set<std::string> ids;
  for (const auto& details : reports->objects().objects().all()) ids.insert(details.id);
  EXPECT_EQ(ids.size(), 120u);
  // The page start counts pages, not items: the calls carry starts 0, 1 and 2, each with a count
  // of 50 and the thing filter.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(lists[i]["query"]["page"], json({{"start", i}, {"count", 50}}));
    EXPECT_EQ(lists[i]["query"]["filter"], json({{"thingId", "T1"}}));
  }
  // The documents tab lists its folder with the same "/T1/" path.
  ASSERT_TRUE(waitFor([&] { return !calls("resources").empty(); }));
  EXPECT_EQ(calls("resources")[0]["query"]["within"], "/T1/");
}

TEST_F(ServiceBookScreen, AReportOpensReadOnlyWithItsReportAndTheCachedCopyIsShownAgain) {
  json submitted = item("rq:formdata#7", "2021-03-10T08:00:00.000Z", "Pump");
  // The template gains one editable text field, and the link points to a file the peer serves.
  submitted["formTemplate"] = plexa::formtest::formTemplate(json::array(
      {plexa::formtest::editable("InputText", "INPUT_TEXT", 0, "title", {{"inputTextType", "TEXT"}, {"value", nullptr}})}));
  submitted["links"] = {{"link", {{"href", peer.url("/files/report.pdf")}}}};
  // The peer serves the same item both in the list and as the single report fetched on selection.
  peer.fixtures("tindra", {{"formDataItems", json::array({submitted})}, {"formData", submitted}});
  peer.store({{"files", {{"/report.pdf", {{"content", "<p>report</p>"}}}}}});
  auto book = openBook("T1", "Pump");
  ASSERT_TRUE(book);
  auto reports = std::static_pointer_cast<ServiceBookTableViewController>(book->tabs[0]);
  ASSERT_TRUE(waitFor([&] { return reports->objects().objects().endIndex() == 1; }));
  auto* navigation = book->navigationController();
  reports->didSelectRowAt(*reports->tableView(), {0, 0});
  settle();
  auto preview = std::dynamic_pointer_cast<FormPreviewViewController>(navigation->viewControllers().back());
  ASSERT_TRUE(preview);
  // The preview carries its own report name, apart from the file name the viewer shows later.
  EXPECT_EQ(preview->reportName, "report:vextra-form.pdf");
  // The PDF button appears only after the preview has loaded, so the test waits for it.
  ASSERT_TRUE(waitFor([&] { return !preview->navigationItem().rightBarButtonItems.empty(); }));
  EXPECT_EQ(preview->navigationItem().rightBarButtonItems[0]->imageName(), "icon_pdf");
  EXPECT_EQ(preview->title(), "Inspection");

  // The viewer's title joins "report", the report's title and its creation date with a +0000
  // offset.
  const auto expectedName = "report-Pump-2021-03-10 08:00:00 +0000.pdf";
  // The report is opened twice. Each pass waits for one more request to the file, then pops the
  // viewer without animation so the next pass starts from the preview.
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    preview->openReport();
    settle();
    auto viewer = std::dynamic_pointer_cast<DocumentViewController>(navigation->viewControllers().back());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitFor([&] { return !viewer->webView->isHidden(); }));
    EXPECT_EQ(viewer->title(), expectedName);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/files/report.pdf").size() == static_cast<std::size_t>(open + 1); }));
    navigation->popViewController(false);
    settle();
  }
  // The second time the server answered that the copy was current.
  const auto downloads = requestsTo("/files/report.pdf");
  // The first download carries no if-modified-since header. The second sends one, so the stored
  // copy is revalidated instead of fetched blindly.
  EXPECT_FALSE(downloads[0]["headers"].contains("if-modified-since"));
  EXPECT_TRUE(downloads[1]["headers"].contains("if-modified-since"));
}

TEST_F(ServiceBookScreen, AFailedListClosesTheBookFromItsAlert) {
  // Every request to the GraphQL path answers 500, so the first list request fails.
  peer.script("/tindra/graphql/", {{"status", 500}, {"body", "down"}});
  ASSERT_TRUE(presentInitial<ServiceBookTabBarViewController>("Servicebook",
                                                              [](ServiceBookTabBarViewController& book) { book.thingId = "T1"; }));
  ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
  // The second action of the error alert closes the presented book.
  alert()->tapAction(1);
  settle();
  EXPECT_TRUE(closed());
}

TEST_F(ServiceBookScreen, AThingIdHoldingASlashListsNoFolder) {
  peer.fixtures("tindra", {{"formDataItems", json::array()}});
  // "../T2" gives no documents folder, so the documents tab gets neither a path nor a store
  // service.
  auto book = openBook("../T2", std::nullopt);
  ASSERT_TRUE(book);
  auto documents = std::static_pointer_cast<FolderTableViewController>(book->tabs[1]);
  EXPECT_FALSE(documents->within);
  EXPECT_FALSE(documents->storeService);
  // Waiting for the list call and then settling lets any folder request happen before the test
  // checks that none was made.
  ASSERT_TRUE(waitFor([&] { return !calls("formDatas").empty(); }));
  settle();
  EXPECT_TRUE(calls("resources").empty());
}

}  // namespace
}  // namespace halvane
