#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "TestHome.h"
#include "events/Keychain.h"
#include "events/Pellam.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/SystemLog.h"
#include "platform/location/LocationManager.h"
#include "platform/net/ServiceRequestBounds.h"
#include "platform/testing/TestServer.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/Dossel.h"
#include "platform/testing/WaitBound.h"

namespace pellam {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::string_view kCollectorPath = "/api/event-collector/v1";

class CollectorTest : public test::HomeTest {
 protected:
  CollectorTest() {
    // Who is signed in, as the user model would answer: the person of the
    // session signIn stored last, nobody after signOut.
    signedInMark().reset();
    platform::setSignedInUserLookup([]() -> std::optional<platform::SignedInUser> {
      if (!signedInMark()) return std::nullopt;
      return platform::SignedInUser{"halvane", signedInMark()};
    });
    platform::LocationSource::reset();
    store = dossel::CoreData::open(database()).value();
    queue = dossel::Dossel::make(store, nullptr);
  }
  ~CollectorTest() override {
    // Held passes are dropped, never sent.
    queue->synchronizationOnperationQueue().cancelAllOperations();
    queue->synchronizationOnperationQueue().setSuspended(false);
    queue.reset();
    store.reset();
    platform::setSignedInUserLookup(nullptr);
  }

  static std::optional<std::string>& signedInMark() {
    static std::optional<std::string> mark;
    return mark;
  }

  std::filesystem::path database() const { return home / "DosselDatabase.sqlite"; }

  std::shared_ptr<Pellam> collector(std::optional<Pellam::Environment> environment = std::nullopt) {
    return Pellam::make(environment.value_or(Pellam::Environment::custom(server.url(std::string(kCollectorPath)))),
                        queue);
  }

  // Holds the queue's passes until `resume`.
  void hold() { queue->synchronizationOnperationQueue().setSuspended(true); }
  void resume() {
    queue->synchronizationOnperationQueue().setSuspended(false);
    ASSERT_TRUE(platform::test::runMainUntil(
        [&] { return queue->synchronizationOnperationQueue().operationCount() == 0; }));
  }

  std::vector<std::shared_ptr<dossel::RequestPersist>> records() {
    return store->fetch(dossel::CoreData::fetchRequest(std::nullopt)).value_or(std::vector<std::shared_ptr<dossel::RequestPersist>>{});
  }

  // Everything the queue wrote, journal files included.
  std::string databaseBytes() const {
    std::string bytes;
    for (const auto& entry : std::filesystem::directory_iterator(home)) {
      if (!entry.path().filename().string().starts_with("DosselDatabase.sqlite")) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      bytes.append(std::istreambuf_iterator<char>(file), {});
    }
    return bytes;
  }

  // Makes the queue's database refuse every new request, as a full disk does, or take them again.
  void refuseInserts(bool refused) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database().c_str(), &db), SQLITE_OK);
    const char* statement =
        refused ? "CREATE TRIGGER IF NOT EXISTS full BEFORE INSERT ON RequestPersist BEGIN "
                  "SELECT RAISE(FAIL, 'database or disk is full'); END"
                : "DROP TRIGGER IF EXISTS full";
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }

  static Event scanned() {
    return Event(EventType::vxcode("4abcdefgh"), Module::current(), Device::current(), Os::current(),
                 Network::current(nullptr), std::nullopt);
  }

  static platform::ScriptedAnswer answer(int status) {
    platform::ScriptedAnswer scripted;
    scripted.status = status;
    return scripted;
  }

  // A session with its mark; the same mark with another token is that session renewed.
  static void signIn(std::string_view token, std::string_view mark = "session-A") {
    ASSERT_TRUE(standardKeychain().set(kAccessTokenKey, token, platform::Accessibility::afterFirstUnlock));
    ASSERT_TRUE(standardKeychain().set(kSessionMarkKey, mark, platform::Accessibility::afterFirstUnlock));
    signedInMark() = std::string(mark);
  }
  static void signOut() {
    ASSERT_TRUE(standardKeychain().remove(kAccessTokenKey));
    ASSERT_TRUE(standardKeychain().remove(kSessionMarkKey));
    signedInMark().reset();
  }

  platform::TestServer server;
  std::shared_ptr<dossel::CoreData> store;
  std::shared_ptr<dossel::Dossel> queue;
};

TEST_F(CollectorTest, EnvironmentsNameTheirCollector) {
  EXPECT_EQ(Pellam::Environment::custom("http://127.0.0.1:1/x").baseURL(), "http://127.0.0.1:1/x");
  for (auto environment : {Pellam::Environment::production(), Pellam::Environment::staging(),
                           Pellam::Environment::integration()}) {
    const auto url = environment.baseURL();
    EXPECT_TRUE(url.starts_with("https://")) << url;
    EXPECT_TRUE(url.ends_with("/api/event-collector/v1")) << url;
  }

  const auto original = Pellam::default_();
  EXPECT_EQ(original->environment(), Pellam::Environment::production());
  EXPECT_EQ(Pellam::default_(), original) << "built once";
  const auto custom = collector();
  Pellam::setDefault(custom);
  EXPECT_EQ(Pellam::default_(), custom);
  Pellam::setDefault(nullptr);
}

TEST_F(CollectorTest, StoresOnePostPerEventUnderTheCollectorsAddress) {
  hold();
  struct Case {
    Pellam::Environment environment;
    std::string url;
  };
  const Case cases[] = {
      {Pellam::Environment::production(), Pellam::Environment::production().baseURL() + "/event"},
      {Pellam::Environment::custom("http://127.0.0.1:9/base"), "http://127.0.0.1:9/base/event"},
      {Pellam::Environment::custom("http://127.0.0.1:9/base/"), "http://127.0.0.1:9/base/event"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    queue->removePendingRequests(std::nullopt);
    const auto event = scanned();
    collector(c.environment)->post(event);
    const auto stored = records();
    ASSERT_EQ(stored.size(), 1u);
    const auto& record = stored.front();
    EXPECT_EQ(record->url(), c.url);
    EXPECT_EQ(record->method(), "POST");
    EXPECT_EQ(record->tag(), "pellam-requests-events");
    EXPECT_EQ(record->strategy(), dossel::Strategy::onInternetAvailable);
    const auto codes = record->acceptableStatusCode();
    ASSERT_EQ(codes.size(), 300u);
    EXPECT_EQ(codes.front(), 200);
    EXPECT_EQ(codes.back(), 499);
    EXPECT_EQ(record->headers(), (dossel::Headers{{"Content-Type", "application/json"}}));
    const auto body = record->body().value_or(dossel::Data{});
    EXPECT_EQ(Event::decode(std::string(body.begin(), body.end())).value().toJSON(), event.toJSON());
  }
}

TEST_F(CollectorTest, StoredRequestsKeepNoTokenAndGetTheOneStoredWhenSent) {
  server.answer(std::string(kCollectorPath) + "/event", answer(200));
  hold();
  signIn("token-at-post");
  collector()->post(scanned());
  ASSERT_NE(databaseBytes().find("4abcdefgh"), std::string::npos) << "the stored event is readable here";
  EXPECT_EQ(databaseBytes().find("Authorization"), std::string::npos);
  EXPECT_EQ(databaseBytes().find("token-at-post"), std::string::npos);

  signIn("token-at-send");
  resume();
  ASSERT_EQ(server.requestCount(), 1u);
  const auto received = server.requests().front();
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.path, "/api/event-collector/v1/event");
  EXPECT_EQ(received.headers.value("Content-Type"), "application/json");
  EXPECT_EQ(received.headers.value("Authorization"), "Bearer token-at-send");
  EXPECT_EQ(received.headers.value("X-Attempt-Count"), "1");
  EXPECT_TRUE(received.headers.value("Date").has_value());
  EXPECT_EQ(json::parse(received.body)["vxcode"], "4abcdefgh");
  EXPECT_EQ(queue->requestsPending(std::nullopt), 0);

  // Signed out by the time it is sent: no token at all.
  hold();
  collector()->post(scanned());
  ASSERT_TRUE(standardKeychain().remove(kAccessTokenKey));
  resume();
  ASSERT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(server.requests().back().headers.value("Authorization"), std::nullopt);
}

// An event stored to be sent later gets the token of the session it was
// made in, renewed or not, and no other: made by one person and sent once
// another is signed in, made signed out, or stored with no mark (before
// events carried one), it goes without.
TEST_F(CollectorTest, AnEventGoesWithTheTokenOfTheSessionThatMadeItOnly) {
  server.answer(std::string(kCollectorPath) + "/event", answer(200));
  struct Case {
    const char* name;
    std::function<void()> whenMade;
    std::function<void()> whenSent;
    std::optional<std::string> authorization;
  };
  const Case cases[] = {
      {"made before a renewal", [] { signIn("token-A"); }, [] { signIn("token-A2"); }, "Bearer token-A2"},
      {"made as A, sent as B", [] { signIn("token-A"); }, [] { signIn("token-B", "session-B"); }, std::nullopt},
      {"made as A, sent once A signed in again", [] { signIn("token-A"); }, [] { signIn("token-A3", "session-A3"); },
       std::nullopt},
      {"made signed out, sent signed in", [] { signOut(); }, [] { signIn("token-B", "session-B"); }, std::nullopt},
      {"stored with no mark", [] { ASSERT_TRUE(standardKeychain().set(kAccessTokenKey, "token-A", platform::Accessibility::afterFirstUnlock)); },
       [] { signIn("token-A"); }, std::nullopt},
      {"made while nobody is signed in here, the keychain holding A's session",
       [] {
         signIn("token-A");
         signedInMark().reset();
       },
       [] {}, std::nullopt},
      {"sent while A is signed in here and another program signed B in",
       [] { signIn("token-A"); },
       [] {
         signIn("token-B", "session-B");
         signedInMark() = "session-A";
       },
       std::nullopt},
  };
  auto events = collector();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signOut();
    hold();
    c.whenMade();
    events->post(scanned());
    // The mark is all the queue keeps of the session.
    EXPECT_EQ(databaseBytes().find("token-A"), std::string::npos);
    c.whenSent();
    const auto before = server.requestCount();
    resume();
    ASSERT_EQ(server.requestCount(), before + 1);
    EXPECT_EQ(server.requests().back().headers.value("Authorization"), c.authorization);
    EXPECT_EQ(server.requests().back().headers.value(kSessionMarkHeader), std::nullopt);
  }
}

// The token goes only to the hosts of the collectors made for the queue. An
// event request for any other host (the same loopback server under another
// name here) is sent without it, even one stored with a token of its own.
TEST_F(CollectorTest, TheTokenGoesOnlyToTheCollectorsOwnHosts) {
  server.answer(std::string(kCollectorPath) + "/event", answer(200));
  const auto own = server.url(std::string(kCollectorPath));
  auto foreign = own;
  foreign.replace(foreign.find("127.0.0.1"), 9, "localhost");
  auto other = own;
  other.replace(0, 4, "HTTP");  // the same host, spelt otherwise
  collector();
  signIn("token-at-send");
  struct Case {
    std::string url;
    std::optional<std::string> authorization;
  };
  const Case cases[] = {
      {own + "/event", "Bearer token-at-send"},
      {other + "/event", "Bearer token-at-send"},
      {foreign + "/event", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = dossel::Request::make(c.url, dossel::RequestMethod::post);
    request->setHeaders(dossel::Headers{{"Authorization", "Bearer token-of-the-caller"},
                                        {std::string(kSessionMarkHeader), "session-A"}});
    hold();
    ASSERT_TRUE(queue->request(std::string(kEventRequestTag), *request, dossel::Strategy::manually, {200}));
    queue->launchAllPersistedRequests();
    resume();
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back().headers.value("Authorization"), c.authorization);
  }
  EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST_F(CollectorTest, TheAnswerDecidesWhetherTheEventStays) {
  struct Case {
    platform::ScriptedAnswer answer;
    int pending;
  };
  // An answer over the cap is refused like a failure: the event stays for a later pass.
  platform::ScriptedAnswer overCap = answer(200);
  overCap.body.assign(platform::kDefaultServiceAnswerLimit + 1, ' ');
  for (const auto& c : {Case{answer(404), 0}, Case{answer(401), 0}, Case{answer(500), 1}, Case{overCap, 1}}) {
    SCOPED_TRACE(c.answer.status);
    SCOPED_TRACE(c.answer.body.size());
    queue->removePendingRequests(std::nullopt);
    server.answer(std::string(kCollectorPath) + "/event", c.answer);
    hold();
    collector()->post(scanned());
    resume();
    EXPECT_EQ(queue->requestsPending(std::nullopt), c.pending);
    if (c.pending) {
      EXPECT_EQ(records().front()->nbrAttemps(), 1) << "one more attempt";
    }
  }
}

// An event the queue cannot store is not lost: it is kept in memory for the
// rest of the run, the log says so, and it is stored or sent once that can be
// done; sent straight to the collector, it is sent again after each retry
// interval while refused. Like a stored event, one older than the queue's
// expiry is given up, and its loss logged. Rows: a database that refuses
// writes, as a full disk does, until space is freed; a queue whose database
// could not be read at all, whose events go straight to the collector once it
// answers. Then each row ends while an event is still held: the collector is
// destroyed, or the run ends, which stores the event if the queue takes it
// now, and otherwise logs its loss with the count, without waiting for
// anything.
TEST_F(CollectorTest, AnEventThatCannotBeStoredIsKeptUntilItCanBeStoredOrSent) {
  std::mutex logMutex;
  std::vector<std::string> logged;
  platform::SystemLog::setCapture([&](platform::LogPriority, std::string_view line) {
    std::lock_guard lock(logMutex);
    logged.emplace_back(line);
  });
  const auto loggedWith = [&](std::string_view text) {
    std::lock_guard lock(logMutex);
    return std::ranges::count_if(logged, [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  const auto delivered = [&](std::size_t count) {
    return platform::test::runMainUntil([&] { return server.requestCount() >= count; });
  };
  const std::string path = std::string(kCollectorPath) + "/event";

  enum class End { destroyed, runEnds, runEndsOnceSpaceIsFreed };
  struct Case {
    const char* name;
    bool unreadableDatabase;
    End end;
  };
  for (const auto& c : {Case{"a full disk, the collector destroyed", false, End::destroyed},
                        Case{"a full disk, the run ends", false, End::runEnds},
                        Case{"a full disk, the run ends once space is freed", false, End::runEndsOnceSpaceIsFreed},
                        Case{"an unreadable database, the collector destroyed", true, End::destroyed},
                        Case{"an unreadable database, the run ends", true, End::runEnds}}) {
    SCOPED_TRACE(c.name);
    const auto sent = server.requestCount();
    auto own = c.unreadableDatabase
                   ? dossel::Dossel::make(std::unexpected(dossel::DosselError::persistError("file is not a database")),
                                          nullptr)
                   : queue;
    auto pellam = Pellam::make(Pellam::Environment::custom(server.url(std::string(kCollectorPath))), own);
    pellam->setRetryInterval(20ms);
    // The collector refuses events, and a full disk refuses to store them.
    const auto refuse = [&] {
      server.answer(path, answer(503));
      if (!c.unreadableDatabase) refuseInserts(true);
    };
    const auto accept = [&] {
      server.answer(path, answer(200));
      refuseInserts(false);
    };

    refuse();
    pellam->post(scanned());
    EXPECT_EQ(queue->requestsPending(std::nullopt), 0);
    EXPECT_EQ(pellam->heldEventCount(), 1u);
    EXPECT_EQ(loggedWith("kept in memory"), 1) << "the log says the event could not be stored";
    if (c.unreadableDatabase) {
      ASSERT_TRUE(delivered(sent + 1)) << "sent at once, refused";
      ASSERT_TRUE(delivered(sent + 3)) << "sent again after each retry interval while refused";
    } else {
      platform::RunLoop::main().runFor(100ms);
      EXPECT_EQ(server.requestCount(), sent) << "still refused: nothing stored, nothing sent";
    }
    accept();
    ASSERT_TRUE(platform::test::runMainUntil(
        [&] { return pellam->heldEventCount() == 0 && queue->requestsPending(std::nullopt) == 0; }))
        << "stored or sent once it can be";
    if (!c.unreadableDatabase) {
      ASSERT_TRUE(delivered(sent + 1));
      EXPECT_EQ(server.requestCount(), sent + 1) << "stored once, sent once";
    }
    EXPECT_EQ(json::parse(server.requests().back().body)["vxcode"], "4abcdefgh");
    auto delivery = server.requestCount();
    platform::RunLoop::main().runFor(200ms);
    EXPECT_EQ(server.requestCount(), delivery) << "nothing is sent once it is delivered";
    EXPECT_EQ(loggedWith("kept in memory"), 1) << "said once";

    // Held past the queue's expiry: given up at its next try, never stored nor sent.
    {
      refuse();
      const auto clock = std::make_shared<platform::ManualClock>();
      platform::Clock::setCurrent(clock);
      pellam->post(scanned());
      if (c.unreadableDatabase) {
        ASSERT_TRUE(delivered(delivery + 1));
      }
      delivery = server.requestCount();
      clock->advance(std::chrono::seconds(own->requestExpirationTime()));
      // Tried again after its retry interval (once refused, when sent).
      for (int tries = 0; tries < 1000 && pellam->heldEventCount() > 0; ++tries) {
        clock->advance(1s);
        platform::RunLoop::main().runFor(20ms);
      }
      platform::Clock::setCurrent(nullptr);
      EXPECT_EQ(pellam->heldEventCount(), 0u);
      accept();
      platform::RunLoop::main().runFor(100ms);
      EXPECT_EQ(loggedWith("expired"), 1);
      EXPECT_EQ(server.requestCount(), delivery) << "an expired event is not sent";
      EXPECT_EQ(queue->requestsPending(std::nullopt), 0) << "nor stored";
    }

    // Still held when the collector ends.
    refuse();
    delivery = server.requestCount();
    pellam->post(scanned());
    switch (c.end) {
      case End::destroyed:
        pellam.reset();
        EXPECT_EQ(loggedWith("1 event lost"), 1);
        break;
      case End::runEnds:
        pellam->endRun();
        EXPECT_EQ(loggedWith("1 event lost at the end of the run"), 1);
        EXPECT_EQ(pellam->heldEventCount(), 0u);
        break;
      case End::runEndsOnceSpaceIsFreed:
        accept();
        pellam->endRun();
        EXPECT_EQ(pellam->heldEventCount(), 0u);
        EXPECT_EQ(loggedWith("lost"), 1) << "only the expired one";
        ASSERT_EQ(records().size(), 1u) << "stored, to be sent at the next launch";
        break;
    }
    if (c.unreadableDatabase) {
      ASSERT_TRUE(delivered(delivery + 1)) << "sent before the end, refused";
    }
    delivery = server.requestCount();
    accept();
    platform::RunLoop::main().runFor(200ms);
    EXPECT_EQ(server.requestCount(), delivery) << "nothing is sent after the end";
    queue->synchronizationOnperationQueue().cancelAllOperations();
    queue->removePendingRequests(std::nullopt);
    queue->synchronizationOnperationQueue().setSuspended(false);
    std::lock_guard lock(logMutex);
    logged.clear();
  }
  platform::SystemLog::setCapture(nullptr);
}

// The shared collector makes that one try at the process's normal end (a
// return from main, exit): an event the queue still cannot store is logged as
// lost, with the count.
TEST_F(CollectorTest, TheSharedCollectorTriesOnceAtTheNormalEndOfTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::SystemLog::setCapture([](platform::LogPriority, std::string_view line) {
          std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        });
        refuseInserts(true);
        Pellam::setDefault(collector());
        Pellam::default_()->post(scanned());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "1 event lost at the end of the run");
}

TEST_F(CollectorTest, PostingATypeGathersTheContextOnTheMainQueue) {
  hold();
  auto given = Location::read(json{{"latitude", 1.5}, {"longitude", 2.5}, {"provider", "N/A"}}).value();
  collector()->post(EventType::elementClicked("message-1", "open"));
  collector()->post(EventType::moduleLaunched(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, given);
  EXPECT_EQ(queue->requestsPending(std::nullopt), 0) << "nothing before the main queue runs";
  platform::RunLoop::main().runUntilIdle();
  const auto stored = records();
  ASSERT_EQ(stored.size(), 2u);

  std::vector<json> bodies;
  for (const auto& record : stored) {
    const auto body = record->body().value_or(dossel::Data{});
    bodies.push_back(json::parse(body.begin(), body.end()));
  }
  std::ranges::sort(bodies, {}, [](const json& body) { return body["@type"].get<std::string>(); });
  const json& click = bodies[0];
  EXPECT_EQ(click["@type"], "ElementClickedEvent");
  EXPECT_EQ(click["deviceId"], Device::current().id());
  EXPECT_EQ(click["moduleInstallId"], Module::current().installId());
  EXPECT_EQ(click["moduleName"], "rq:application#IOS:com.halvane.app");
  EXPECT_EQ(click["osName"], "ios");
  EXPECT_EQ(click["networkType"], "unknown") << "a queue without a reachability monitor";
  EXPECT_FALSE(click.contains("geoLatitude")) << "never located";
  const json& launch = bodies[1];
  EXPECT_EQ(launch["@type"], "ModuleLaunchedEvent");
  EXPECT_EQ(launch["geoLatitude"], 1.5);
  EXPECT_FALSE(launch.contains("geoAltitude"));
}

}  // namespace
}  // namespace pellam
