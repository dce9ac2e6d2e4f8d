/*
 * Tests CoreDataService against store files in a test home. It covers saving and deleting and the
 * log lines they write, saving a record that was deleted, predicates on a missing user, and
 * reading a file back with a later service. It also covers opening a file whose table lacks
 * columns the model now has. The fixture's helpers make unsaved pending records and read back
 * their codes in sorted order.
 */
#include <sqlite3.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/common/CoreDataService.h"
#include "services/common/tests/TestHome.h"

namespace plexa {
namespace {

using platform::FetchRequest;
using platform::Predicate;

class CoreDataServiceTest : public testing::LoggingHome {
protected:
    void SetUp() override
    {
        LoggingHome::SetUp();
        LogConfig::default_()->setWriteToFile(true);
    }

    std::shared_ptr<platform::ManagedObject> pending(CoreDataService& service, const char* vxcode,
                                                     std::optional<std::string> userId)
    {
        auto record = service.create("HistoryPending");
        EXPECT_TRUE(record);
        record->setValue("vxcode", std::string(vxcode));
        // Without a user the attribute is never set, which the predicate test relies on to match
        // records with no user.
        if (userId) record->setValue("userId", *userId);
        return record;
    }

    std::vector<std::string> codes(CoreDataService& service, FetchRequest request)
    {
        // Sorting by code makes the result comparable with a fixed expected list, whatever order
        // the store returns.
        request.sortDescriptors = {{"vxcode"}};
        std::vector<std::string> found;
        // value() turns a failed fetch into an exception, which fails the test; a record without a
        // code shows as an empty string.
        const auto records = service.fetch(request).value();
        for (const auto& record : records) found.push_back(record->stringValue("vxcode").value_or(""));
        return found;
    }
};

TEST_F(CoreDataServiceTest, SavesAndDeletesWithTheirLogLines)
{
    struct Case {
        const char* name;
        int records;        // made and saved before the step
        bool deleteAll;     // else: a save without changes
        std::vector<std::string> lines;
        std::size_t left;
    };
    const std::vector<Case> cases = {
        {"save without changes", 2, false, {}, 2},
        {"delete nothing", 0, true, {}, 0},
        {"delete three", 3, true, {"Remove 3 object in persistent store."}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder named after the case, so records from one case never count
        // in the next.
        CoreDataService service(home / c.name / "Model.sqlite");
        for (int i = 0; i < c.records; ++i) pending(service, "ABCDEFGHI", "u");
        service.save(*service.privateContext());
        // Clearing here leaves only the lines written by the step under test. A save with nothing
        // changed and a delete that finds nothing write none, while deleting three writes one
        // count line.
        systemLines.clear();
        if (c.deleteAll)
            service.deleteAll(FetchRequest("HistoryPending"));
        else
            service.save(*service.privateContext());
        ASSERT_EQ(systemLines.size(), c.lines.size());
        // Log lines carry a prefix before " - ", so only the message at the end is compared.
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_TRUE(systemLines[i].ends_with(" - " + c.lines[i])) << systemLines[i];
        // A fresh service opened on the same file counts what it reads from that file.
        EXPECT_EQ(CoreDataService(home / c.name / "Model.sqlite").fetch(FetchRequest("HistoryPending"))->size(), c.left);
    }
}

TEST_F(CoreDataServiceTest, SavingARecordThatLeftItsContextOnlyWarns)
{
    CoreDataService service(home / "Model.sqlite");
    auto record = pending(service, "AAAAAAAAA", "u");
    service.save(record);
    service.delete_(record);
    ASSERT_FALSE(record->managedObjectContext());
    systemLines.clear();

    // The change is made on a record that no context owns. Saving it writes one warning line
    // ending in "!" and stores nothing, so the store stays empty.
    record->setValue("vxcode", std::string("BBBBBBBBB"));
    service.save(record);
    ASSERT_EQ(systemLines.size(), 1u);
    EXPECT_TRUE(systemLines[0].ends_with("!")) << systemLines[0];
    EXPECT_NE(systemLines[0].find(" - No context found for object HistoryPending"), std::string::npos) << systemLines[0];
    EXPECT_TRUE(service.fetch(FetchRequest("HistoryPending"))->empty());
}

TEST_F(CoreDataServiceTest, PredicateWithoutAUserMatchesRecordsWithoutOne)
{
    CoreDataService service(home / "Model.sqlite");
    pending(service, "A00000000", "alice");
    // Two records have no user, so matching on no user must give both B and D, not every record.
    pending(service, "B00000000", std::nullopt);
    pending(service, "C00000000", "bob");
    pending(service, "D00000000", std::nullopt);
    service.save(*service.privateContext());

    struct Case {
        platform::StoreValue user;
        std::vector<std::string> codes;
    };
    for (const auto& c : std::vector<Case>{{std::monostate{}, {"B00000000", "D00000000"}},
                                           {std::string("alice"), {"A00000000"}},
                                           {std::string("nobody"), {}}}) {
        // An empty StoreValue as the value matches records whose user was never set; a user that
        // no record has gives an empty list.
        EXPECT_EQ(codes(service, FetchRequest("HistoryPending", Predicate::equal("userId", c.user))), c.codes);
    }
}

TEST_F(CoreDataServiceTest, HistoryWithItsThingIsFoundByALaterService)
{
    const auto file = home / "Documents" / "Model.sqlite";
    {
        // The default service keeps its file under the home's Documents folder. The scope ends
        // this service before the file is checked and reopened.
        CoreDataService service;
        auto history = service.create("History");
        history->setValue("vxCode", std::string("QWERTYUIO"));
        history->setValue("createdDate", 1583229845.0);
        service.save(history);
        auto thing = service.create("HistoryThing");
        thing->setValue("name", std::string("Pump 7"));
        // The thing points to its scan by the history's object id, which the later fetch uses as
        // its predicate value.
        thing->setValue("scan", history->objectID());
        service.save(thing);
    }
    ASSERT_TRUE(std::filesystem::exists(file));

    CoreDataService service;
    auto histories = service.fetch(FetchRequest("History")).value();
    ASSERT_EQ(histories.size(), 1u);
    EXPECT_EQ(histories[0]->stringValue("vxCode"), "QWERTYUIO");
    EXPECT_EQ(histories[0]->doubleValue("createdDate"), 1583229845.0);
    // The thing has the same row id as its scan, in the same context.
    auto things = service.fetch(FetchRequest("HistoryThing", Predicate::equal("scan", histories[0]->objectID()))).value();
    ASSERT_EQ(things.size(), 1u);
    EXPECT_EQ(things[0]->stringValue("name"), "Pump 7");
}

TEST_F(CoreDataServiceTest, AnOlderFileOpensWithoutLossWhenTheModelGrew)
{
    // A file written before History had its cover and date columns.
    const auto file = home / "Model.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The table is written by hand, without the columns the model now has for History, and holds
    // one row that must survive.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE \"History\" (\"_pk\" INTEGER PRIMARY KEY, \"id\" TEXT, \"vxCode\" TEXT, \"userId\" TEXT);"
                           "INSERT INTO \"History\" (\"id\", \"vxCode\", \"userId\") VALUES ('h1', 'OLDCODE00', NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    CoreDataService service(file);
    auto histories = service.fetch(FetchRequest("History")).value();
    ASSERT_EQ(histories.size(), 1u);
    EXPECT_EQ(histories[0]->stringValue("id"), "h1");
    EXPECT_EQ(histories[0]->stringValue("vxCode"), "OLDCODE00");
    // A column the old table lacks reads as no value rather than failing the fetch.
    EXPECT_FALSE(histories[0]->stringValue("coverTemplateUrl"));

    histories[0]->setValue("coverTemplateUrl", std::string("https://x/t.html"));
    service.save(histories[0]);
    // A third service reads the saved value back, which shows the missing column was added to the
    // file and written.
    EXPECT_EQ(CoreDataService(file).fetch(FetchRequest("History"))->at(0)->stringValue("coverTemplateUrl"), "https://x/t.html");
}

TEST_F(CoreDataServiceTest, UnknownEntityGivesNoRecord)
{
    CoreDataService service(home / "Model.sqlite");
    // An entity name the model does not have gives no record.
    EXPECT_FALSE(service.create("Nope"));
}

} // namespace
} // namespace plexa
