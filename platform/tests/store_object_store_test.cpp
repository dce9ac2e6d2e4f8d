/*
 * These tests exercise the object store from a model with one Item entity that has one attribute
 * of each kind. Each test gets its own folder, and open() builds a coordinator on the same file
 * each time it is called, wrapped in a main-queue context. Values are saved and read back through
 * fresh opens. Some tests write rows straight through sqlite3, which puts into the file what
 * setValue never would, and then check that those values read as none. Others cover predicates and
 * sorting, child contexts that pass changes to a parent, two stores on one file, file modes,
 * links, migration and the closing of stores when a process ends.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "TestSupport.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreValue.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// version is raised only by the migration test. count is integer16, so that values outside 16 bits
// are clamped, and flag is boolean.
std::shared_ptr<ManagedObjectModel> itemModel(int version = 1) {
  auto model = std::make_shared<ManagedObjectModel>();
  model->version = version;
  model->entities.push_back({"Item",
                             {{"name", AttributeType::string},
                              {"count", AttributeType::integer16},
                              {"score", AttributeType::double_},
                              {"when", AttributeType::date},
                              {"payload", AttributeType::binary},
                              {"tags", AttributeType::transformable},
                              {"flag", AttributeType::boolean}},
                             {}});
  return model;
}

class ObjectStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and tests apart. remove_all clears
    // whatever a crashed run left behind.
    folder_ = fs::temp_directory_path() / ("store-test-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "Test.sqlite";
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Every call opens a new coordinator on file_, so two contexts from two calls act like two
  // programs sharing one file. A failed open is reported as a test failure with its message, and
  // nullptr is returned.
  std::shared_ptr<ManagedObjectContext> open(std::shared_ptr<ManagedObjectModel> model = itemModel()) {
    auto coordinator = PersistentStoreCoordinator::open(std::move(model), file_);
    EXPECT_TRUE(coordinator.has_value()) << (coordinator ? "" : coordinator.error().message);
    return coordinator ? ManagedObjectContext::make(ConcurrencyType::mainQueue, *coordinator) : nullptr;
  }

  std::shared_ptr<ManagedObject> insert(ManagedObjectContext& context, const std::string& name, std::int64_t count) {
    auto item = context.insertNewObject("Item");
    item->setValue("name", name);
    item->setValue("count", count);
    return item;
  }

  static std::vector<std::string> names(const std::vector<std::shared_ptr<ManagedObject>>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item->stringValue("name").value_or("<none>"));
    return result;
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(ObjectStore, ValuesSurviveReopeningTheFile) {
  {
    auto context = open();
    auto item = context->insertNewObject("Item");
    // A new object has id 0 until its first save gives it a row id.
    EXPECT_EQ(item->objectID(), 0);
    item->setValue("name", std::string("pump"));
    item->setValue("score", 2.5);
    item->setValue("when", std::int64_t{1700000000});
    // An empty byte value is stored as empty bytes, not as no value; the read back below checks
    // this.
    item->setValue("payload", StoreData{});
    item->setValue("tags", nlohmann::json{{"codes", {200, 201}}, {"ok", true}});
    // A boolean attribute given 7 is kept as true and reads back as 1.
    item->setValue("flag", std::int64_t{7});
    ASSERT_TRUE(context->save());
    EXPECT_GT(item->objectID(), 0);
    EXPECT_FALSE(context->hasChanges());
  }
  auto context = open();
  auto items = context->fetch(FetchRequest("Item"));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  const auto& item = *items->front();
  EXPECT_EQ(item.stringValue("name"), "pump");
  EXPECT_EQ(item.doubleValue("score"), 2.5);
  EXPECT_EQ(item.dateValue("when"), std::chrono::system_clock::from_time_t(1700000000));
  EXPECT_EQ(item.dataValue("payload"), StoreData{});  // empty, not none
  EXPECT_EQ(item.jsonValue("tags"), (nlohmann::json{{"codes", {200, 201}}, {"ok", true}}));
  EXPECT_EQ(item.integerValue("flag"), 1);
  // count was never set, so it reads as no value rather than 0.
  EXPECT_FALSE(item.integerValue("count").has_value());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(item.value("no such attribute")));
}

// A stored date is seconds since 1970 as a double; one that the clock's
// nanoseconds cannot hold (about 1677 to 2262), put there by another program
// or a later version, reads as no date rather than wrapping around, and so
// does a text or bytes in its place (a text that reads as a number is stored
// as that number).
TEST_F(ObjectStore, AStoredDateTheClockCannotHoldReadsAsNone) {
  using std::chrono::system_clock;
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Double cases are set through setValue. Text and bytes cases are written by raw SQL further
  // down. 9.2e9 seconds is 9.2e18 nanoseconds, which fits in int64 (at most about 9.223e18), while
  // 9.3e9 does not. 1700000000.5 keeps its half second as 500 ms.
  const std::pair<std::variant<double, std::string, StoreData>, std::optional<system_clock::time_point>> cases[] = {
      {1e10, std::nullopt},
      {-1e10, std::nullopt},
      {9.3e9, std::nullopt},
      {-1e308, std::nullopt},
      {1e308, std::nullopt},
      {inf, std::nullopt},
      {-inf, std::nullopt},
      {9.2e9, system_clock::from_time_t(9'200'000'000)},
      {-9.2e9, system_clock::from_time_t(-9'200'000'000)},
      {1700000000.5, system_clock::from_time_t(1700000000) + std::chrono::milliseconds(500)},
      {std::string("18 June 1678"), std::nullopt},
      {std::string(""), std::nullopt},
      {StoreData{0x41, 0x42}, std::nullopt},
      {std::string("1700000000"), system_clock::from_time_t(1700000000)},
  };
  {
    auto context = open();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // count is the case index, so the raw UPDATE can find each row and sorting by count returns
      // the rows in case order. Fourteen cases stay well inside the 16-bit range.
      auto item = insert(*context, "row", static_cast<std::int64_t>(i));
      if (const double* seconds = std::get_if<double>(&cases[i].first)) item->setValue("when", *seconds);
    }
    ASSERT_TRUE(context->save());
  }
  // What the store never writes into a date column, written by another program.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Only the text and bytes cases are written here. Their rows were saved with no date.
    if (std::holds_alternative<double>(cases[i].first)) continue;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE Item SET \"when\" = ? WHERE count = ?", -1, &statement, nullptr), SQLITE_OK);
    // The length is passed explicitly, and SQLITE_TRANSIENT makes SQLite copy the value before the
    // statement runs.
    if (const auto* text = std::get_if<std::string>(&cases[i].first))
      sqlite3_bind_text(statement, 1, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_blob(statement, 1, std::get<StoreData>(cases[i].first).data(),
                        static_cast<int>(std::get<StoreData>(cases[i].first).size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(i));
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  auto context = open();
  // Sorting by count lines items[i] up with cases[i].
  auto items = context->fetch(FetchRequest("Item", std::nullopt, {SortDescriptor("count")}));
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const double* seconds = std::get_if<double>(&cases[i].first);
    SCOPED_TRACE(seconds ? std::to_string(*seconds) : "written by another program, row " + std::to_string(i));
    EXPECT_EQ((*items)[i]->dateValue("when"), cases[i].second);
  }
  // Not a number is no date either (the file keeps it as no value).
  auto item = context->insertNewObject("Item");
  // NaN is set on an unsaved object and read back at once, before any save.
  item->setValue("when", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(item->dateValue("when"), std::nullopt);
}

// A stored JSON value that is not JSON, or is nested deeper than any the
// program stores (100,000 levels, put there by another program), reads as no
// value: copying the deep one used to exhaust the stack. So does one with
// bytes after its value, a NUL among them, which used to read as its first
// value, the rest unseen.
TEST_F(ObjectStore, AStoredValueThatCannotBeJSONReadsAsNone) {
  std::string deep;
  // This builds 100,000 opening `{"a":` levels, closed by 100,000 braces after the 1, so the text
  // is valid JSON and only its depth makes it unreadable.
  for (int level = 0; level < 100'000; ++level) deep += R"({"a":)";
  deep += "1" + std::string(100'000, '}');
  // The third text holds a real NUL: the char '\0' is appended, and bind_text gets the full size,
  // so the bytes after it reach the file.
  for (const std::string& text : {std::string("{not json"), deep, std::string(R"({"ok": true})") + '\0' + "{}"}) {
    SCOPED_TRACE(text.substr(0, 20));
    {
      // Each pass adds another "pump" row to the same file. The UPDATE has no WHERE clause, so
      // every row gets the bad text, and the loop below checks them all.
      auto context = open();
      insert(*context, "pump", 1)->setValue("tags", nlohmann::json{{"ok", true}});
      ASSERT_TRUE(context->save());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE Item SET tags = ?", -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_text(statement, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);

    auto context = open();
    auto items = context->fetch(FetchRequest("Item"));
    ASSERT_TRUE(items);
    for (const auto& item : *items) {
      EXPECT_EQ(item->stringValue("name"), "pump");
      EXPECT_FALSE(item->jsonValue("tags"));
    }
  }
}

TEST_F(ObjectStore, SetValueClampsIntegersAndRefusesOtherKinds) {
  auto context = open();
  auto item = context->insertNewObject("Item");
  struct Case {
    std::int64_t set;
    std::int64_t kept;
  };
  // count is 16-bit, so 40000 is kept as 32767 and -40000 as -32768. Values already in range are
  // kept unchanged.
  for (auto [set, kept] : {Case{40000, 32767}, Case{-40000, -32768}, Case{32767, 32767}, Case{-5, -5}}) {
    EXPECT_TRUE(item->setValue("count", set));
    EXPECT_EQ(item->integerValue("count"), kept) << set;
  }
  // A value of the wrong kind, one for an unknown attribute, or a refused set leaves the earlier
  // value in place, so count is still -5.
  EXPECT_FALSE(item->setValue("count", std::string("12")));
  EXPECT_FALSE(item->setValue("name", std::int64_t{12}));
  EXPECT_FALSE(item->setValue("missing", std::int64_t{12}));
  EXPECT_EQ(item->integerValue("count"), -5);
  // Setting monostate clears the value.
  EXPECT_TRUE(item->setValue("count", std::monostate{}));
  EXPECT_FALSE(item->integerValue("count").has_value());
}

TEST(StoreValueText, ATextIsKeptAndNoTextIsNoValue) {
  EXPECT_EQ(storeValue(std::optional<std::string>("abc")), StoreValue(std::string("abc")));
  // An empty text stays a text. Only an absent optional becomes no value.
  EXPECT_EQ(storeValue(std::optional<std::string>("")), StoreValue(std::string()));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(storeValue(std::optional<std::string>())));
}

TEST_F(ObjectStore, PredicatesSortsAndLimits) {
  auto context = open();
  insert(*context, "a", 1);
  insert(*context, "b", 2);
  insert(*context, "c", 3);
  // This row shares count 2 with "b" but has no name, which checks where a missing value sorts and
  // how it compares.
  context->insertNewObject("Item")->setValue("count", std::int64_t{2});  // no name
  // A name full of quotes and SQL is stored and compared as plain data. The table survives, and
  // the row is found by the equality case below.
  insert(*context, "x'); DROP TABLE \"Item\"; --", 9);
  ASSERT_TRUE(context->save());

  using Op = ComparisonOperator;
  struct Case {
    const char* label;
    std::optional<Predicate> predicate;
    std::vector<std::string> expected;
  };
  // Sorting is by count, then name. Within count 2, the row with no name comes before "b".
  const Case cases[] = {
      {"all, by count then name (none first)", std::nullopt, {"a", "<none>", "b", "c", "x'); DROP TABLE \"Item\"; --"}},
      {"equal", Predicate::equal("count", std::int64_t{2}), {"<none>", "b"}},
      {"not equal", Predicate::compare("count", Op::notEqual, std::int64_t{2}), {"a", "c", "x'); DROP TABLE \"Item\"; --"}},
      {"less", Predicate::compare("count", Op::less, std::int64_t{2}), {"a"}},
      {"at most", Predicate::compare("count", Op::lessOrEqual, std::int64_t{2}), {"a", "<none>", "b"}},
      {"more", Predicate::compare("count", Op::greater, std::int64_t{3}), {"x'); DROP TABLE \"Item\"; --"}},
      {"at least", Predicate::compare("count", Op::greaterOrEqual, std::int64_t{3}), {"c", "x'); DROP TABLE \"Item\"; --"}},
      {"no value", Predicate::equal("name", std::monostate{}), {"<none>"}},
      {"some value", Predicate::compare("name", Op::notEqual, std::monostate{}),
       {"a", "b", "c", "x'); DROP TABLE \"Item\"; --"}},
      {"text with quotes is a value", Predicate::equal("name", std::string("x'); DROP TABLE \"Item\"; --")),
       {"x'); DROP TABLE \"Item\"; --"}},
      {"and", Predicate::equal("count", std::int64_t{2}) && Predicate::equal("name", std::string("b")), {"b"}},
      {"or", Predicate::equal("name", std::string("a")) || Predicate::equal("name", std::string("c")), {"a", "c"}},
  };
  for (const auto& c : cases) {
    // The same request is checked through fetch and through count, so both paths apply the
    // predicate alike.
    FetchRequest request("Item", c.predicate, {{"count"}, {"name"}});
    auto items = context->fetch(request);
    ASSERT_TRUE(items) << c.label;
    EXPECT_EQ(names(*items), c.expected) << c.label;
    EXPECT_EQ(context->count(request), static_cast<std::int64_t>(c.expected.size())) << c.label;
  }

  // Sorting by count descending with a limit of 2 returns counts 9 and 3.
  FetchRequest newestFirst("Item", std::nullopt, {{"count", false}}, 2);
  EXPECT_EQ(names(*context->fetch(newestFirst)), (std::vector<std::string>{"x'); DROP TABLE \"Item\"; --", "c"}));
}

TEST_F(ObjectStore, UnknownNamesAreErrorsNotSql) {
  auto context = open();
  EXPECT_FALSE(context->fetch(FetchRequest("Nothing")));
  // An attribute name containing a quote is refused as unknown, and so are an unknown entity and
  // an unknown sort key. None of them is turned into SQL.
  EXPECT_FALSE(context->fetch(FetchRequest("Item", Predicate::equal("name\" OR 1=1 --", std::int64_t{1}))));
  EXPECT_FALSE(context->count(FetchRequest("Item", std::nullopt, {{"nope"}})));
  EXPECT_EQ(context->insertNewObject("Nothing"), nullptr);

  auto model = itemModel();
  // A model whose attribute name holds a quote cannot open a store at all.
  model->entities.front().attributes.push_back({"bad\"name", AttributeType::string});
  EXPECT_FALSE(PersistentStoreCoordinator::open(model, file_));
}

TEST_F(ObjectStore, ChildContextReachesTheFileOnlyThroughItsParent) {
  auto main = open();
  auto child = ManagedObjectContext::make(ConcurrencyType::privateQueue, main);
  std::shared_ptr<ManagedObject> item;
  // Work on a private-queue child runs inside performAndWait.
  child->performAndWait([&] {
    item = insert(*child, "from child", 1);
    ASSERT_TRUE(child->save());
  });
  // The child's save hands its changes to main only. The file gains the row only when main saves.
  EXPECT_FALSE(child->hasChanges());
  EXPECT_TRUE(main->hasChanges());
  // The object inserted in the child now belongs to main, so later fetches in main return this
  // same object.
  EXPECT_EQ(item->managedObjectContext(), main);
  EXPECT_EQ(main->count(FetchRequest("Item")), 0);
  ASSERT_TRUE(main->save());
  EXPECT_EQ(main->count(FetchRequest("Item")), 1);

  // An update made in a child that fetched its own copy lands on the parent's.
  auto mainCopy = main->fetch(FetchRequest("Item"))->front();
  EXPECT_EQ(mainCopy, item);
  auto childCopy = child->fetch(FetchRequest("Item"))->front();
  // A fetch in the child makes its own copy. Saving the child applies the copy's changes to the
  // parent's object.
  EXPECT_NE(childCopy, item);
  childCopy->setValue("count", std::int64_t{5});
  ASSERT_TRUE(child->save());
  EXPECT_EQ(item->integerValue("count"), 5);
  ASSERT_TRUE(main->save());
  EXPECT_EQ(open()->fetch(FetchRequest("Item"))->front()->integerValue("count"), 5);

  // A deletion too.
  child->deleteObject(childCopy);
  ASSERT_TRUE(child->save());
  ASSERT_TRUE(main->save());
  EXPECT_EQ(main->count(FetchRequest("Item")), 0);
  // Once the deletion reaches the file, the parent's object is detached from every context.
  EXPECT_EQ(item->managedObjectContext(), nullptr);
}

TEST_F(ObjectStore, RecordsOfTwoEntitiesWithOneRowIdStayApart) {
  auto model = itemModel();
  model->entities.push_back({"Other", {{"value", AttributeType::integer64}}, {}});
  auto main = open(model);
  auto item = insert(*main, "item", 1);
  auto other = main->insertNewObject("Other");
  other->setValue("value", std::int64_t{7});
  ASSERT_TRUE(main->save());
  // Both records are the first row of their own table, so they share an id. Only the entity tells
  // them apart.
  ASSERT_EQ(item->objectID(), other->objectID());
  EXPECT_EQ(main->fetch(FetchRequest("Item"))->front().get(), item.get());
  EXPECT_EQ(main->fetch(FetchRequest("Other"))->front().get(), other.get());

  // A child's change reaches the parent's record of the same entity only.
  auto child = ManagedObjectContext::make(ConcurrencyType::privateQueue, main);
  // Fetching Item as well puts two records with the same id in the child, so the save must match
  // by entity as well as id.
  child->fetch(FetchRequest("Item"));
  auto childOther = child->fetch(FetchRequest("Other"))->front();
  EXPECT_EQ(childOther->entity().name, "Other");
  childOther->setValue("value", std::int64_t{8});
  ASSERT_TRUE(child->save());
  EXPECT_EQ(other->integerValue("value"), 8);
  EXPECT_EQ(item->stringValue("name"), "item");
  EXPECT_EQ(item->integerValue("count"), 1);
}

TEST_F(ObjectStore, DeletingAndUpdating) {
  auto context = open();
  auto kept = insert(*context, "kept", 1);
  auto gone = insert(*context, "gone", 2);
  auto neverSaved = insert(*context, "never saved", 3);
  // Deleting an object that was never saved just drops the insert, so two rows are saved.
  context->deleteObject(neverSaved);
  ASSERT_TRUE(context->save());
  EXPECT_EQ(context->count(FetchRequest("Item")), 2);

  kept->setValue("count", std::int64_t{10});
  context->deleteObject(gone);
  // Pending deletion is left out of fetches before the save.
  EXPECT_EQ(names(*context->fetch(FetchRequest("Item"))), std::vector<std::string>{"kept"});
  ASSERT_TRUE(context->save());
  EXPECT_EQ(gone->managedObjectContext(), nullptr);
  // The object is already deleted and detached, so deleting it again leaves the context with no
  // changes.
  context->deleteObject(gone);  // already gone: nothing happens
  EXPECT_FALSE(context->hasChanges());

  auto reopened = open()->fetch(FetchRequest("Item"));
  ASSERT_EQ(reopened->size(), 1u);
  EXPECT_EQ(reopened->front()->integerValue("count"), 10);
}

// Another store on the same file deleted a record this one changed: the
// update is dropped, unless the save asks for its records, which then writes
// nothing and keeps its changes.
TEST_F(ObjectStore, AnUpdateOfARecordAnotherStoreDeletedIsDroppedUnlessRefused) {
  auto context = open();
  auto other = open();
  // Each pass inserts "changed", and the other store then deletes every row. So the refused pass
  // starts from an empty file, even though the ignored pass left "added" behind.
  for (const auto missing : {MissingRecord::ignored, MissingRecord::refused}) {
    SCOPED_TRACE(missing == MissingRecord::ignored ? "ignored" : "refused");
    auto changed = insert(*context, "changed", 1);
    ASSERT_TRUE(context->save());
    auto copies = other->fetch(FetchRequest("Item"));
    ASSERT_TRUE(copies);
    for (const auto& copy : *copies) other->deleteObject(copy);
    ASSERT_TRUE(other->save());

    changed->setValue("count", std::int64_t{2});
    insert(*context, "added", 3);
    const auto saved = context->save(missing);
    if (missing == MissingRecord::ignored) {
      EXPECT_TRUE(saved);
      // The update of the deleted row is not turned into an insert. Only the new row reaches the
      // file.
      EXPECT_EQ(names(*open()->fetch(FetchRequest("Item"))), std::vector<std::string>{"added"});
    } else {
      ASSERT_FALSE(saved);
      EXPECT_NE(saved.error().message.find("no longer in the database"), std::string::npos) << saved.error().message;
      // A refused save writes nothing, not even the new "added" row, and keeps every change
      // pending.
      EXPECT_EQ(open()->count(FetchRequest("Item")), 0);
      EXPECT_TRUE(context->hasChanges());
    }
  }
}

TEST_F(ObjectStore, FileIsPrivateAndInWalMode) {
  open();
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // 0600 means only the owner can read and write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// A database and its companion files left readable by others (by an
// earlier version or another program) are brought to the owner's only mode
// when the store opens them.
TEST_F(ObjectStore, OpeningMakesTheFileAndItsCompanionsPrivate) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;  // suffixes of files there before, mode 0644
  };
  const Case cases[] = {
      {"new", {}},
      {"database", {""}},
      {"database with its WAL and shared-memory files", {"", "-wal", "-shm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    if (!c.existing.empty()) {
      open();  // a real database
      for (const auto& suffix : c.existing) {
        const auto path = file_.string() + suffix;
        // Opening in append mode creates a missing companion file without truncating the real
        // database. Each file is then made readable by others.
        std::ofstream(path, std::ios::app).flush();
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
      }
    }
    auto context = open();
    ASSERT_TRUE(context);
    insert(*context, "kept", 1);
    ASSERT_TRUE(context->save());
    for (const char* suffix : {"", "-wal", "-shm"}) {
      struct stat info {};
      const auto path = file_.string() + suffix;
      // A companion file that does not exist is skipped.
      if (::stat(path.c_str(), &info) != 0) continue;  // SQLite may have removed it
      EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
  }
}

TEST_F(ObjectStore, AddedAttributesMigrateWithoutLoss) {
  {
    auto context = open();
    insert(*context, "old", 4);
    ASSERT_TRUE(context->save());
  }
  auto newer = itemModel(2);
  // Version 2 adds a text attribute to Item and a new entity. The old row keeps count 4, the new
  // attribute reads as none, and both can be written.
  newer->entities.front().attributes.push_back({"note", AttributeType::string});
  newer->entities.push_back({"Other", {{"value", AttributeType::integer64}}, {}});
  auto context = open(newer);
  auto items = context->fetch(FetchRequest("Item"));
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front()->integerValue("count"), 4);
  EXPECT_FALSE(items->front()->stringValue("note"));
  items->front()->setValue("note", std::string("added"));
  context->insertNewObject("Other")->setValue("value", std::int64_t{1});
  ASSERT_TRUE(context->save());
  EXPECT_EQ(open(newer)->fetch(FetchRequest("Item"))->front()->stringValue("note"), "added");
}

TEST_F(ObjectStore, AFileThatIsNotADatabaseIsAnError) {
  std::ofstream(file_) << "this is not a database, just some text that is long enough to be a header";
  auto coordinator = PersistentStoreCoordinator::open(itemModel(), file_);
  ASSERT_FALSE(coordinator);
  EXPECT_FALSE(coordinator.error().message.empty());
  // A file in a folder that does not exist cannot be opened either.
  EXPECT_FALSE(PersistentStoreCoordinator::open(itemModel(), folder_ / "missing-folder" / "x.sqlite"));
}

// A database path that is a link is never followed: opening it fails with a
// reason naming it, and what the link points at keeps its content and mode,
// or is not made when missing. Rows: a link to a database outside the
// folder, to a file that is none, and a dangling link.
TEST_F(ObjectStore, ADatabasePathThatIsALinkIsNotFollowed) {
  const auto outside = folder_ / "outside";
  fs::create_directory(outside);
  {
    auto coordinator = PersistentStoreCoordinator::open(itemModel(), outside / "database.sqlite");
    ASSERT_TRUE(coordinator);
    auto context = ManagedObjectContext::make(ConcurrencyType::mainQueue, *coordinator);
    insert(*context, "kept", 1);
    ASSERT_TRUE(context->save());
    (*coordinator)->close();
  }
  std::ofstream(outside / "hostname") << "some host\n";
  // Both targets are made readable by others. A followed link would then show up as a changed mode
  // or changed content in fileState.
  const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  for (const char* name : {"database.sqlite", "hostname"}) fs::permissions(outside / name, readable);
  for (const char* target : {"database.sqlite", "hostname", "missing.sqlite"}) {
    SCOPED_TRACE(target);
    fs::remove(file_);
    // file_ is replaced by a link on each pass, and the link must still be there afterwards.
    fs::create_symlink(outside / target, file_);
    const auto before = platform::test::fileState(outside / target);
    auto coordinator = PersistentStoreCoordinator::open(itemModel(), file_);
    ASSERT_FALSE(coordinator);
    EXPECT_NE(coordinator.error().message.find(file_.string()), std::string::npos) << coordinator.error().message;
    EXPECT_EQ(platform::test::fileState(outside / target), before);
    EXPECT_TRUE(fs::is_symlink(file_)) << "the link is kept";
  }
  // The dangling link's target is never created.
  EXPECT_FALSE(fs::exists(outside / "missing.sqlite"));

  // A link in the place of a file SQLite keeps beside the database: its
  // journal would be written, and its mode set, wherever the link points.
  fs::remove(file_);
  // Here the database itself is absent. Only one companion path at a time is a link to the outside
  // file.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    SCOPED_TRACE(suffix);
    const fs::path companion = file_.string() + suffix;
    fs::create_symlink(outside / "hostname", companion);
    const auto before = platform::test::fileState(outside / "hostname");
    auto coordinator = PersistentStoreCoordinator::open(itemModel(), file_);
    ASSERT_FALSE(coordinator);
    EXPECT_NE(coordinator.error().message.find(companion.string()), std::string::npos) << coordinator.error().message;
    EXPECT_EQ(platform::test::fileState(outside / "hostname"), before);
    EXPECT_TRUE(fs::is_symlink(companion)) << "the link is kept";
    fs::remove(companion);
  }
}

// Links above the file do not matter: a home reached through one (a /home
// that is a link, a temporary folder that is one) keeps its stores.
TEST_F(ObjectStore, AFolderReachedThroughALinkKeepsItsStore) {
  fs::create_directories(folder_ / "real" / "Library");
  // home is a link to real, and the database path passes through it. Both opens reach the same
  // file, so the count is 2.
  fs::create_directory_symlink(folder_ / "real", folder_ / "home");
  file_ = folder_ / "home" / "Library" / "Test.sqlite";
  for (const char* item : {"first", "second"}) {
    SCOPED_TRACE(item);
    auto context = open();
    ASSERT_TRUE(context);
    insert(*context, item, 1);
    ASSERT_TRUE(context->save());
  }
  auto context = open();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->count(FetchRequest("Item")), 2);
  EXPECT_TRUE(fs::is_regular_file(folder_ / "real" / "Library" / "Test.sqlite"));
}

TEST_F(ObjectStore, ChildContextsOnManyThreads) {
  auto main = open();
  std::vector<std::thread> threads;
  // 4 threads each make 25 children, and each child saves one row and then has main save it: 100
  // rows in all. main's save runs through main's own performAndWait, called from inside the
  // child's block.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        auto child = ManagedObjectContext::make(ConcurrencyType::privateQueue, main);
        child->performAndWait([&] {
          insert(*child, "t" + std::to_string(t), i);
          ASSERT_TRUE(child->save());
          main->performAndWait([&] { ASSERT_TRUE(main->save()); });
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(main->count(FetchRequest("Item")), 100);
}

// A program that keeps its database open for its whole life, as the app's
// stores are, and ends normally.
const platform::test::ChildAction keepOpenAndEnd("store-kept-open", [] {
  // The coordinator is held through a pointer that is never deleted, so no destructor closes it.
  // Any closing happens at the normal end of the process.
  static const auto* kept = new std::shared_ptr<PersistentStoreCoordinator>(
      PersistentStoreCoordinator::open(itemModel(), fs::path(std::getenv("HALVANE_HOME")) / "Kept.sqlite").value());
  auto context = ManagedObjectContext::make(ConcurrencyType::mainQueue, *kept);
  for (int i = 0; i < 3; ++i) context->insertNewObject("Item")->setValue("name", "item " + std::to_string(i));
  // The child's exit status is 0 only when the save succeeded.
  return context->save() ? 0 : 1;
});

// A normal end closes every database still open: the write-ahead log is
// folded into the file, so a copy of the file alone (a backup, a move) holds
// every row. Closed, a store refuses further work with an error.
TEST_F(ObjectStore, ANormalEndClosesTheDatabaseIntoItsFile) {
  platform::test::TempHome home;
  const auto file = home.path() / "Kept.sqlite";
  // The child reads its folder from HALVANE_HOME, and the test expects Kept.sqlite under this
  // TempHome's path.
  ASSERT_EQ(platform::test::runInChildProcess("store-kept-open"), 0);
  std::error_code error;
  // file_size with an error_code returns -1 cast to uintmax_t when the file does not exist, so
  // this asserts that no -wal file is left.
  EXPECT_EQ(fs::file_size(file.string() + "-wal", error), static_cast<std::uintmax_t>(-1)) << "no log is left";
  const auto alone = home.path() / "alone.sqlite";
  // Only the main file is copied. It must hold all three rows without its log.
  fs::copy_file(file, alone);
  auto context = ManagedObjectContext::make(ConcurrencyType::mainQueue,
                                            PersistentStoreCoordinator::open(itemModel(), alone).value());
  EXPECT_EQ(context->count(FetchRequest("Item")), 3) << "the copy of the file alone holds the rows";

  insert(*context, "late", 1);
  // closeAll also closes the coordinator behind this context. After that, count and save fail, the
  // unsaved "late" row is never written, and no -wal file remains.
  PersistentStoreCoordinator::closeAll();
  EXPECT_FALSE(context->count(FetchRequest("Item")));
  EXPECT_FALSE(context->save()) << "a closed store refuses work";
  EXPECT_FALSE(fs::exists(alone.string() + "-wal"));
}

}  // namespace
