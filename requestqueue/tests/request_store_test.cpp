/*
 * Tests how queued requests are stored: parsing method text, saving a Request as a RequestPersist
 * record, rebuilding the Request after reopening the database, reading back acceptable status
 * codes and attempt counts, and deleting records. Each test gets a fresh CoreData store in a test
 * home directory. Each test also captures system log lines so deletion messages can be checked.
 * Records are inserted in a private child context and saved into the store before the main context
 * fetches them. Tests that reopen the database file check what actually reached disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/store/ManagedObjectContext.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/SystemLog.h"
#include "TestHome.h"

namespace dossel {
namespace {

// Only the exact upper-case names parse; lower or mixed case, a trailing space, empty text and
// unknown names give nullopt. For each name that parses, rawValue gives back the same text, so the
// two functions round-trip.
TEST(RequestMethodTest, ParsesExactTextsOnly) {
  struct Case {
    const char* text;
    std::optional<RequestMethod> method;
  };
  const Case cases[] = {
      {"OPTIONS", RequestMethod::options}, {"GET", RequestMethod::get},     {"HEAD", RequestMethod::head},
      {"POST", RequestMethod::post},       {"PUT", RequestMethod::put},     {"PATCH", RequestMethod::patch},
      {"DELETE", RequestMethod::delete_},  {"TRACE", RequestMethod::trace}, {"CONNECT", RequestMethod::connect},
      {"post", std::nullopt},              {"Get", std::nullopt},           {"", std::nullopt},
      {"POST ", std::nullopt},             {"FETCH", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(requestMethod(c.text), c.method) << c.text;
    if (c.method) {
      EXPECT_EQ(rawValue(*c.method), c.text);
    }
  }
}

class RequestStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CoreData::open(home_.database());
    ASSERT_TRUE(opened) << opened.error().description();
    store_ = *opened;
    // The log handler is process-wide, so TearDown clears it; otherwise later tests would write
    // into a destroyed fixture's vector.
    setSystemLogHandler([this](std::string_view text) { log_.emplace_back(text); });
  }
  void TearDown() override { setSystemLogHandler(nullptr); }

  // The insert runs inside performAndWait on the child context and is then saved into the store.
  // The returned record belongs to the child context, and every record stored here accepts 200,
  // 201 and 404.
  std::shared_ptr<RequestPersist> store(const std::shared_ptr<Request>& request, Strategy strategy = Strategy::manually) {
    auto child = store_->makePrivateContext();
    std::shared_ptr<RequestPersist> record;
    child->performAndWait([&] {
      record = RequestPersist::insert("tag-1", *request, strategy, *child);
      record->setAcceptableStatusCode({200, 201, 404});
    });
    store_->save(*child);
    return record;
  }

  // value() throws when the fetch fails, which fails the test instead of returning an empty list.
  std::vector<std::shared_ptr<RequestPersist>> all() { return store_->fetch(platform::FetchRequest("RequestPersist")).value(); }

  test::TestHome home_;
  std::shared_ptr<CoreData> store_;
  std::vector<std::string> log_;
};

TEST_F(RequestStoreTest, StoredRequestRebuildsAfterReopening) {
  auto request = Request::make("https://collector.example/api/event", RequestMethod::post,
                               nlohmann::json{{"a", 1}, {"b", {"x", "y"}}});
  request->setHeaders(Headers{{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}});
  // The body holds a zero byte and 255, so it must round-trip as raw bytes rather than as text.
  request->setBody(Data{'{', '}', 0, 255});
  // 999 ms past a whole second: the stored timestamp drops the milliseconds and gives 1700000000,
  // where rounding would give 1700000001.
  auto clock = std::make_shared<platform::ManualClock>(std::chrono::system_clock::from_time_t(1700000000) +
                                                       std::chrono::milliseconds(999));
  platform::Clock::setCurrent(clock);
  store(request, Strategy::onInternetAvailable);
  // Clearing the clock lets later code use the real time again.
  platform::Clock::setCurrent(nullptr);

  // The old handle is released before the same file is opened again, so the checks below read only
  // what was saved.
  store_.reset();
  store_ = *CoreData::open(home_.database());
  auto records = all();
  ASSERT_EQ(records.size(), 1u);
  const auto& record = records.front();
  EXPECT_EQ(record->timestamp(), 1700000000);  // whole seconds of the insertion time
  EXPECT_EQ(record->nbrAttemps(), 0);
  EXPECT_EQ(record->strategy(), Strategy::onInternetAvailable);
  EXPECT_EQ(record->tag(), "tag-1");
  EXPECT_EQ(record->acceptableStatusCode(), (std::vector<int>{200, 201, 404}));

  auto rebuilt = record->asRequest();
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ((*rebuilt)->url(), request->url());
  EXPECT_EQ((*rebuilt)->method(), RequestMethod::post);
  EXPECT_EQ((*rebuilt)->params(), request->params());
  EXPECT_EQ((*rebuilt)->headers(), request->headers());
  EXPECT_EQ((*rebuilt)->body(), request->body());
}

// Stored codes are read back as they were stored; a number the file holds
// that is no status code (past an int, past 64 bits) is left out, never
// wrapped around to another code that would then be accepted.
TEST_F(RequestStoreTest, AcceptableCodesOutsideAnIntAreLeftOut) {
  store(Request::make("http://127.0.0.1/x", RequestMethod::get));
  auto record = all().front();
  record->managedObjectContext()->performAndWait([&] {
    // 4294967496 is 2^32 + 200 and -4294967096 is 200 - 2^32, so cutting either to 32 bits would
    // give 200. The float 2.5e2 is dropped as well.
    record->setValue("acceptableStatusCode",
                     nlohmann::json::parse("[200, 4294967496, 18446744073709551815, -4294967096, 404, 2.5e2]"));
  });
  EXPECT_EQ(record->acceptableStatusCode(), (std::vector<int>{200, 404}));
}

TEST_F(RequestStoreTest, RequestWithoutOptionalPartsRebuildsWithout) {
  store(Request::make("http://127.0.0.1/x", RequestMethod::get));
  auto rebuilt = all().front()->asRequest();
  ASSERT_TRUE(rebuilt);
  // Nothing optional was stored, so params, headers and body all come back empty.
  EXPECT_FALSE((*rebuilt)->params());
  EXPECT_FALSE((*rebuilt)->headers());
  EXPECT_FALSE((*rebuilt)->body());
}

TEST_F(RequestStoreTest, RecordsWithoutUrlOrKnownMethodCannotBeRebuilt) {
  struct Case {
    const char* label;
    const char* attribute;
    platform::StoreValue value;
  };
  const Case cases[] = {
      {"no url", "url", std::monostate{}},
      {"no method", "method", std::monostate{}},
      {"lower-case method", "method", std::string("post")},
      {"unknown method", "method", std::string("FETCH")},
  };
  for (const auto& c : cases) {
    auto record = store(Request::make("http://127.0.0.1/x", RequestMethod::post));
    record->setValue(c.attribute, c.value);
    auto rebuilt = record->asRequest();
    ASSERT_FALSE(rebuilt) << c.label;
    // A missing url and a method that does not parse both give the same invalidRequest error text.
    EXPECT_EQ(rebuilt.error(), DosselError::invalidRequest("No url or method provided!")) << c.label;
  }
}

TEST_F(RequestStoreTest, AttemptCountSaturates) {
  auto record = store(Request::make("http://127.0.0.1/x", RequestMethod::post));
  record->setNbrAttemps(32767);
  // 32767 + 1 is more than the count can hold; the setter keeps 32767 instead of wrapping.
  record->setNbrAttemps(record->nbrAttemps() + 1);
  EXPECT_EQ(record->nbrAttemps(), 32767);
  store_->save(*store_->managedObjectContext());
  // A separate open of the file checks that the saturated count was saved.
  EXPECT_EQ(CoreData::open(home_.database()).value()->fetch(platform::FetchRequest("RequestPersist"))->front()->nbrAttemps(),
            32767);
}

TEST_F(RequestStoreTest, DeleteAndDeleteAll) {
  for (int i = 0; i < 3; ++i) store(Request::make("http://127.0.0.1/" + std::to_string(i), RequestMethod::post));
  auto records = all();
  ASSERT_EQ(records.size(), 3u);
  store_->delete_(records[0]);
  // The record is already deleted, so the second delete changes nothing and the count stays at 2.
  store_->delete_(records[0]);  // already gone: nothing happens
  EXPECT_EQ(all().size(), 2u);

  log_.clear();
  // A predicate that matches nothing logs nothing. The full delete below logs a single line with
  // the number removed.
  store_->deleteAll(platform::FetchRequest("RequestPersist", platform::Predicate::equal("url", std::string("none"))));
  EXPECT_TRUE(log_.empty());
  store_->deleteAll(platform::FetchRequest("RequestPersist"));
  EXPECT_EQ(log_, std::vector<std::string>{"Remove 2 object in persistent store."});
  EXPECT_TRUE(all().empty());
  EXPECT_TRUE(CoreData::open(home_.database()).value()->fetch(platform::FetchRequest("RequestPersist"))->empty());
}

// Rows: a file that holds no database; a link, which is not followed (what
// it points at is not made).
TEST_F(RequestStoreTest, UnreadableFileIsAPersistError) {
  const auto garbage = home_.path() / "garbage.sqlite";
  std::FILE* file = std::fopen(garbage.c_str(), "w");
  std::fputs("this file holds text and no database at all, as long as a header", file);
  std::fclose(file);
  const auto link = home_.path() / "link.sqlite";
  std::filesystem::create_symlink(home_.path() / "elsewhere.sqlite", link);
  // Both the text file and the dangling link must fail with persistError.
  for (const auto& path : {garbage, link}) {
    SCOPED_TRACE(path);
    auto opened = CoreData::open(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), DosselError::Kind::persistError);
  }
  // The link's target still does not exist, so opening did not follow the link and create the
  // file.
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "elsewhere.sqlite"));
}

}  // namespace
}  // namespace dossel
