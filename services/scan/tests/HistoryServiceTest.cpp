/*
 * Exercises the SQLite-backed scan history through HistoryServiceImpl, opened on Model.sqlite in
 * the test home, and checks the stored rows with plain SQL through sqlRows. A save of a code
 * either creates a History record or updates that code's record in place, keeping a HistoryThing
 * copy of the scan's thing. Pending codes live in HistoryPending. Which records a user sees
 * depends on the signed-in user and on the uniqueness flag. Several tests write records straight
 * through CoreDataService, or damage the file. They check that malformed records are skipped or
 * lose their error, and that an unreadable database fails a listing instead of reading as empty.
 */
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "services/common/CoreDataService.h"
#include "services/common/tests/DamagedStore.h"
#include "services/common/tests/TestHome.h"
#include "services/scan/HistoryServiceImpl.h"
#include "services/scan/tests/ScanFixtures.h"

namespace plexa {
namespace {

using testing::makeScan;
using testing::makeThing;
using testing::ScanParts;
using testing::sqlRows;

class HistoryServiceTest : public testing::LoggingHome {
protected:
    void SetUp() override
    {
        LoggingHome::SetUp();
        // Clears the remembered current user, so a user signed in by an earlier test cannot decide
        // which records this test sees.
        detail::forgetCurrentUser();
        // Nothing opens this path until service() or a CoreDataService is made on it.
        file = home / "Model.sqlite";
    }
    void TearDown() override
    {
        // Signs out and then forgets again, so the next test starts with nobody signed in.
        testing::signOut();
        detail::forgetCurrentUser();
        LoggingHome::TearDown();
    }

    HistoryServiceImpl service(bool unique = true)
    {
        // Each call opens a new CoreDataService on the same file, so separate calls share rows,
        // for example in ReopenedFromItsFile. unique is true unless a test passes false.
        return HistoryServiceImpl("histories", unique, std::make_shared<CoreDataService>(file));
    }

    // Waits until the clock has moved on, so the next save has a later date.
    static void tick()
    {
        // Busy-waits at least 10 microseconds, so two saves get distinct dates and the
        // newest-first orders below are not ties.
        const auto start = std::chrono::system_clock::now();
        while (std::chrono::system_clock::now() < start + std::chrono::microseconds(10)) std::this_thread::yield();
    }

    std::filesystem::path file;
};

TEST_F(HistoryServiceTest, SaveUpdatesOneRecordInPlace)
{
    auto history = service();
    ScanParts first;
    // The first save stores a server error and an external id. The scan it returns carries an
    // event id and reports fromCache.
    first.error = ScenarioError::server(ServerError(ServerError::ServerErrorStatus::noConnection));
    first.externalId = "EXT-1";
    const auto saved = history.save(*makeScan(first));
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->eventId());
    EXPECT_TRUE(saved->fromCache());
    ASSERT_TRUE(saved->error());
    EXPECT_EQ(*saved->error(), *first.error);
    EXPECT_EQ(saved->quorb().externalId(), "EXT-1");
    EXPECT_EQ(saved->coverTemplateMd5(), "t1");
    // Kept to show below that an update does not touch createdDate.
    const auto created = sqlRows(file, "SELECT \"createdDate\" FROM \"History\"");

    // The second save has no cover fields, no error and no thing.
    tick();
    ScanParts second;
    // Without both digests makeScan gives no cover URLs and no bindings. The save keeps the stored
    // cover fields and thing, but its missing error clears the stored error.
    second.templateMd5.reset();
    second.designMd5.reset();
    second.thing = nullptr;
    const auto again = history.save(*makeScan(second));
    ASSERT_TRUE(again);
    // Same code, same record: the event id stays, the date moves forward, and the counts below
    // show one History row and one HistoryThing row.
    EXPECT_EQ(again->eventId(), saved->eventId());
    EXPECT_GT(again->date(), saved->date());
    EXPECT_FALSE(again->error());
    EXPECT_EQ(again->coverTemplateMd5(), "t1");
    EXPECT_EQ(again->coverDesignUrl(), saved->coverDesignUrl());
    EXPECT_EQ(again->bindings(), "[]");
    ASSERT_TRUE(again->thing());
    EXPECT_EQ(*again->thing(), *saved->thing());
    EXPECT_EQ(sqlRows(file, "SELECT \"createdDate\" FROM \"History\""), created);
    EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM \"History\"").at(0), "1");
    EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM \"HistoryThing\"").at(0), "1");
}

// The stored thing copy keeps its id, workspace, name, image and attributes, but not the external
// id or labels.
TEST_F(HistoryServiceTest, ThingCopyKeepsDefaultValuesOnly)
{
    auto history = service();
    const auto saved = history.save(*makeScan({}));
    ASSERT_TRUE(saved && saved->thing());
    const auto& thing = *saved->thing();
    EXPECT_EQ(thing.id(), "rq:thing:1");
    EXPECT_EQ(thing.workspace(), "rq:workspace:1");
    EXPECT_EQ(thing.name(), LocalizedAttribute<std::string>("rq:name", "Pump"));
    EXPECT_EQ(thing.image(), LocalizedAttribute<std::string>("rq:image", "https://img.test/pump.png"));
    // The attributes include the serial's fr value, so localized values survive the copy.
    EXPECT_EQ(thing.attributes(), makeThing("x")->attributes());
    EXPECT_FALSE(thing.externalId());
    EXPECT_TRUE(thing.labels().empty());

    // Without a workspace the copy rebuilds to no thing; a record that never
    // had a thing gets an empty copy, which rebuilds to none as well.
    for (auto stored : {makeThing("rq:thing:2", std::nullopt), std::shared_ptr<Thing>()}) {
        ScanParts parts;
        // Distinct codes, so each save makes a new record rather than updating the first one.
        parts.vxcode = stored ? "5abcdefgh" : "6abcdefgh";
        parts.thing = stored;
        const auto scan = history.save(*makeScan(parts));
        ASSERT_TRUE(scan);
        EXPECT_FALSE(scan->thing()) << parts.vxcode;
    }
    // Rows in insertion order: the full copy, the copy without workspace (still named Pump), and
    // the all-NULL copy made for a scan with no thing.
    EXPECT_EQ(sqlRows(file, "SELECT \"id\", \"workspaceId\", \"name\" FROM \"HistoryThing\" ORDER BY \"_pk\""),
              (std::vector<std::string>{"rq:thing:1|rq:workspace:1|Pump", "rq:thing:2|NULL|Pump", "NULL|NULL|NULL"}));
}

// Fixes the table and column names and what they hold, since other readers of the file go by them.
// That covers the image URL with its query, the external id, the template URL, the design digest,
// the user id and a NULL error.
TEST_F(HistoryServiceTest, StoredNamesAreTheContract)
{
    testing::signIn("user-a");
    ScanParts parts;
    parts.externalId = "EXT-9";
    service().save(*makeScan(parts));
    // A pending code goes to its own table with the signed-in user and a date, and adds nothing to
    // the History join above.
    service().savePending("7abcdefgh");
    EXPECT_EQ(sqlRows(file, "SELECT h.\"vxCode\", h.\"quorbUrl\", h.\"quorbExternalId\", h.\"coverTemplateUrl\", "
                            "h.\"coverDesignMd5\", h.\"userId\", h.\"error\", t.\"id\" FROM \"History\" h "
                            "JOIN \"HistoryThing\" t ON t.\"scan\" = h.\"_pk\""),
              (std::vector<std::string>{"4abcdefgh|https://img.test/q/1?format=png|EXT-9|https://cdn.test/template.html|"
                                        "d1|user-a|NULL|rq:thing:1"}));
    EXPECT_EQ(sqlRows(file, "SELECT \"vxcode\", \"userId\", \"date\" IS NOT NULL FROM \"HistoryPending\""),
              (std::vector<std::string>{"7abcdefgh|user-a|1"}));
}

// A second service on the same file reads the scan back equal to what save returned, event id
// included.
TEST_F(HistoryServiceTest, ReopenedFromItsFile)
{
    const auto saved = service().save(*makeScan({}));
    ASSERT_TRUE(saved);
    auto reopened = service();
    const auto scans = reopened.scans().value();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(*scans[0], *saved);
    EXPECT_EQ(scans[0]->eventId(), saved->eventId());
    ASSERT_TRUE(reopened.scanWithThingId("rq:thing:1"));
    EXPECT_EQ(reopened.scanWithThingId("rq:thing:1")->eventId(), saved->eventId());
    EXPECT_FALSE(reopened.scanWithThingId("rq:thing:none"));
    // A code never saved gives no scan.
    EXPECT_FALSE(reopened.scan("0abcdefgh"));
}

// All three saves carry the same thing, so scanWithThingId must choose among three records and
// gives the last saved, 3abcdefgh.
TEST_F(HistoryServiceTest, ListsNewestFirstAndFindsTheNewestOfAThing)
{
    auto history = service();
    for (const char* code : {"1abcdefgh", "2abcdefgh", "3abcdefgh"}) {
        ScanParts parts;
        parts.vxcode = code;
        history.save(*makeScan(parts));
        tick();
    }
    std::vector<std::string> codes;
    const auto listed = history.scans().value();
    for (const auto& scan : listed) codes.push_back(scan->quorb().vxcode());
    EXPECT_EQ(codes, (std::vector<std::string>{"3abcdefgh", "2abcdefgh", "1abcdefgh"}));
    EXPECT_EQ(history.scanWithThingId("rq:thing:1")->quorb().vxcode(), "3abcdefgh");
}

TEST_F(HistoryServiceTest, EachUserSeesOnlyTheirRecords)
{
    auto history = service();
    testing::signIn("user-a");
    history.save(*makeScan({}));
    history.savePending("9abcdefgh");
    testing::signOut();
    // Signed out, neither the scan nor the pending code saved under user-a is visible through any
    // read.
    EXPECT_TRUE(history.scans().value().empty());
    EXPECT_FALSE(history.scan("4abcdefgh"));
    EXPECT_FALSE(history.scanWithThingId("rq:thing:1"));
    EXPECT_TRUE(history.pendingVxcodes().value().empty());

    // Signed out: records without a user are the ones seen and cleared.
    history.save(*makeScan({}));
    EXPECT_EQ(history.scans().value().size(), 1u);
    EXPECT_FALSE(history.scans().value()[0]->userId());
    history.deleteAll();
    history.deleteAllPending();
    EXPECT_TRUE(history.scans().value().empty());

    // user-b sees none of user-a's records.
    testing::signIn("user-b");
    EXPECT_TRUE(history.scans().value().empty());
    testing::signIn("user-a");
    ASSERT_EQ(history.scans().value().size(), 1u);
    EXPECT_EQ(history.scans().value()[0]->userId(), "user-a");
    EXPECT_EQ(history.pendingVxcodes().value(), std::vector<std::string>{"9abcdefgh"});
    // Deleting takes the thing copies along: no orphan rows.
    EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM \"HistoryThing\"").at(0), "1");
    history.deleteAll();
    EXPECT_TRUE(history.scans().value().empty());
    EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM \"HistoryThing\"").at(0), "0");
}

// With uniqueness off, one code saved by two users stays one record, carrying the id of the last
// user to save it. That record is still found once nobody is signed in.
TEST_F(HistoryServiceTest, WithoutUniquenessOneRecordServesEveryUser)
{
    auto history = service(false);
    testing::signIn("user-a");
    history.save(*makeScan({}));
    testing::signIn("user-b");
    history.save(*makeScan({}));
    const auto scans = history.scans().value();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0]->userId(), "user-b");
    testing::signOut();
    EXPECT_TRUE(history.scan("4abcdefgh"));
}

TEST_F(HistoryServiceTest, DeleteRemovesTheRecordWithItsThing)
{
    auto history = service();
    const auto saved = history.save(*makeScan({}));
    ASSERT_TRUE(saved);
    // The record and its HistoryThing row both go, as the counts below show.
    history.delete_(*saved);
    EXPECT_FALSE(history.scan("4abcdefgh"));
    EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM \"History\"").at(0), "0");
    EXPECT_EQ(sqlRows(file, "SELECT count(*) FROM \"HistoryThing\"").at(0), "0");
    history.delete_(*saved);  // nothing left to delete
}

// Saving a code already pending moves it to the front instead of adding a copy. Saving 1, 2, 1, 3
// lists 3, 1, 2.
TEST_F(HistoryServiceTest, PendingCodesNewestFirstWithoutDuplicates)
{
    auto history = service();
    for (const char* code : {"1abcdefgh", "2abcdefgh", "1abcdefgh", "3abcdefgh"}) {
        history.savePending(code);
        tick();
    }
    EXPECT_EQ(history.pendingVxcodes().value(), (std::vector<std::string>{"3abcdefgh", "1abcdefgh", "2abcdefgh"}));
    history.deletePending("1abcdefgh");
    // Deleting a code that was never pending changes nothing.
    history.deletePending("0abcdefgh");
    EXPECT_EQ(history.pendingVxcodes().value(), (std::vector<std::string>{"3abcdefgh", "2abcdefgh"}));
    history.deleteAllPending();
    EXPECT_TRUE(history.pendingVxcodes().value().empty());
}

// A listing over a database that cannot be read fails, saying so; it never
// reads as an empty history. Only the listing whose table is damaged fails,
// and an intact empty database still lists nothing.
TEST_F(HistoryServiceTest, ListingsOverAnUnreadableDatabaseFailInsteadOfReadingEmpty)
{
    struct Case {
        const char* name;
        // Damages the file of a history of three scans and two pending codes.
        std::function<bool()> damage;
        // Done once the reading service has opened the file (a table dropped
        // before is made anew, empty, when the file is opened).
        bool whileOpen;
        // Which listings must come back as errors after this case's damage.
        bool scansFail;
        bool pendingFails;
    };
    // A dropped table fails only its own listing, and only when the file was opened first. The
    // overwritten pages and a file of 8192 'x' bytes fail both listings.
    const Case cases[] = {
        {"intact", [] { return true; }, false, false, false},
        {"History table dropped", [&] { return testing::dropTable(file, "History"); }, true, true, false},
        {"HistoryPending table dropped", [&] { return testing::dropTable(file, "HistoryPending"); }, true, false, true},
        {"pages overwritten", [&] { return testing::overwritePages(file); }, false, true, true},
        {"not a database", [&] { return static_cast<bool>(std::ofstream(file) << std::string(8192, 'x')); }, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the database and its WAL and shared-memory files, so every case starts from a
        // new file.
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + "-wal");
        std::filesystem::remove(file.string() + "-shm");
        {
            // The filling service lives only in this block, and its records are written before the
            // file is damaged.
            auto filled = service();
            for (const char* code : {"1abcdefgh", "2abcdefgh", "3abcdefgh"}) {
                ScanParts parts;
                parts.vxcode = code;
                filled.save(*makeScan(parts));
            }
            filled.savePending("8abcdefgh");
            filled.savePending("9abcdefgh");
        }
        auto data = std::make_shared<CoreDataService>(file);
        if (c.whileOpen) {
            // privateContext opens the file before the damage, for the cases that drop a table.
            ASSERT_TRUE(data->privateContext());
        }
        ASSERT_TRUE(c.damage());
        HistoryServiceImpl history("histories", true, data);
        const auto scans = history.scans();
        const auto pending = history.pendingVxcodes();
        // A failed listing is an error result, never an empty success.
        EXPECT_EQ(!scans, c.scansFail);
        EXPECT_EQ(!pending, c.pendingFails);
        // A listing that succeeds must hold all 3 scans or all 2 codes. A failed one passes here,
        // since its failure was checked just above.
        EXPECT_EQ(scans ? scans->size() : 3u, 3u);
        EXPECT_EQ(pending ? pending->size() : 2u, 2u);
        if (!scans) {
            // The error text is fixed, so a change to the message fails this test.
            EXPECT_EQ(scans.error().description(), "unknown(the scan history kept on this device cannot be read)");
        }
    }
    // An intact new file with no rows lists nothing, without an error.
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    auto empty = service();
    ASSERT_TRUE(empty.scans());
    EXPECT_TRUE(empty.scans()->empty());
    ASSERT_TRUE(empty.pendingVxcodes());
    EXPECT_TRUE(empty.pendingVxcodes()->empty());
}

// A date the clock cannot hold (the year 2286, or a huge negative number of
// seconds) is no date: those records are skipped as well, and the others
// still read.
TEST_F(HistoryServiceTest, RecordsWithoutCodeOrDateAreSkipped)
{
    // Records are written straight through CoreDataService, bypassing save, to check what the
    // reader skips.
    auto data = std::make_shared<CoreDataService>(file);
    const auto now = platform::storeValue(std::chrono::system_clock::now());
    // No date, no code, 1e10 seconds, -1e308 seconds, and one valid record. Only 5abcdefgh lists,
    // and the three others with a code are not found by scan().
    const std::pair<std::optional<std::string>, platform::StoreValue> records[] = {
        {"8abcdefgh", {}}, {std::nullopt, now}, {"7abcdefgh", 1e10}, {"6abcdefgh", -1e308}, {"5abcdefgh", now}};
    for (const auto& [code, date] : records) {
        auto record = data->create("History");
        ASSERT_TRUE(record);
        record->setValue("vxCode", platform::storeValue(code));
        record->setValue("updatedDate", date);
        data->save(record);
    }
    HistoryServiceImpl history("histories", false, data);
    const auto scans = history.scans().value();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0]->quorb().vxcode(), "5abcdefgh");
    for (const char* skipped : {"8abcdefgh", "7abcdefgh", "6abcdefgh"}) EXPECT_FALSE(history.scan(skipped)) << skipped;
}

// The JSON a record keeps in a text (its error) is read whole and no deeper
// than any the app stores: one with bytes after its value (a NUL among them)
// or nested far deeper reads as no error.
TEST_F(HistoryServiceTest, StoredErrorsAreReadWholeAndNoDeeperThanTheAppStores)
{
    auto data = std::make_shared<CoreDataService>(file);
    std::string deep = "1";
    // Wraps "1" in 1000 levels of brackets, far deeper than any error the app stores.
    for (int level = 0; level < 1000; ++level) deep = "[" + deep + "]";
    const std::string error = R"({"status": "noCoverDesign", "more": )";
    // Row 1 is a valid error with one extra key, and it reads. Row 2 nests too deep, and row 3 has
    // a NUL and more bytes after its object. Those two still read as scans, only without an error.
    const struct {
        std::string code;
        std::string text;
        bool read;
    } rows[] = {
        {"1abcdefgh", error + "[1]}", true},
        {"2abcdefgh", error + deep + "}", false},
        {"3abcdefgh", error + "[1]}" + '\0' + "{}", false},
    };
    for (const auto& row : rows) {
        auto record = data->create("History");
        ASSERT_TRUE(record);
        record->setValue("vxCode", platform::storeValue(std::optional(row.code)));
        record->setValue("updatedDate", platform::storeValue(std::chrono::system_clock::now()));
        // Appending the '\0' char to a std::string keeps it and the bytes after it, so row 3's
        // stored text runs past its first NUL.
        record->setValue("error", platform::storeValue(std::optional(row.text)));
        data->save(record);
    }
    HistoryServiceImpl history("histories", false, data);
    for (const auto& row : rows) {
        const auto scan = history.scan(row.code);
        ASSERT_TRUE(scan) << row.code;
        EXPECT_EQ(scan->error().has_value(), row.read) << row.code;
    }
}

} // namespace
} // namespace plexa
