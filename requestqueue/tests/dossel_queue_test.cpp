/*
 * Runs the whole request queue over a fresh database file in a per-test folder, sending to a
 * loopback server. The tests cover storing and counting by strategy, removal, progress reports,
 * the limit on concurrent sends, pass order, expiry, attempt counts, the prepare hook, token
 * stripping, records that cannot be rebuilt, refusal on the main thread, several senders over one
 * file, the sending lock, reachability, and unreadable files or tables. The fixture sends log
 * lines to an in-memory list and builds the queue with no reachability monitor, so a pass runs
 * only when a test schedules one. insert writes records directly, and waitForPasses spins the main
 * loop until the pass queue is empty.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LoopbackServer.h"
#include "TestHome.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/FileLock.h"
#include "platform/net/Reachability.h"
#include "platform/store/ManagedObjectContext.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/Dossel.h"
#include "requestqueue/SystemLog.h"
#include "platform/testing/WaitBound.h"

namespace dossel {
namespace {

using namespace std::chrono_literals;
// Seconds in a day, used to place timestamps on either side of the 217-day default expiration.
constexpr std::int64_t day = 24 * 60 * 60;

// Wall-clock seconds since the epoch, the unit of record timestamps.
std::int64_t nowInSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What a pass reported, from whichever thread.
struct Report {
  // Blocks are called from pass worker threads, so every append takes this lock.
  mutable std::mutex mutex;
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> responses;  // tags
  std::vector<std::pair<std::string, DosselError>> errors;
  std::vector<std::shared_ptr<Request>> errorRequests;

  // Each block captures this, so the Report must outlive every pass it is given to.
  ProgressBlock progressBlock() {
    return [this](int done, int total) {
      std::lock_guard lock(mutex);
      progress.emplace_back(done, total);
    };
  }
  ResponseBlock responseBlock() {
    return [this](const std::string& tag, const std::optional<Data>&, const std::shared_ptr<Request>&) {
      std::lock_guard lock(mutex);
      responses.push_back(tag);
    };
  }
  ErrorBlock errorBlock() {
    return [this](const std::string& tag, const DosselError& error, const std::shared_ptr<Request>& request) {
      std::lock_guard lock(mutex);
      errors.emplace_back(tag, error);
      errorRequests.push_back(request);
    };
  }
};

class DosselQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The captured lines feed logged() and direct checks, and TearDown clears the handler again.
    setSystemLogHandler([this](std::string_view text) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(text);
    });
    // value() throws if the fresh file cannot be opened, which fails the test during setup.
    store_ = CoreData::open(home_.database()).value();
    // With no reachability monitor, only storing or launching schedules a pass.
    queue_ = Dossel::make(store_, nullptr);
  }
  void TearDown() override {
    // The queue is released before the handler is cleared, because its passes log into this
    // fixture.
    queue_.reset();
    setSystemLogHandler(nullptr);
  }

  // A stored record made directly, without scheduling a pass.
  std::shared_ptr<RequestPersist> insert(const std::string& path, Strategy strategy, std::int64_t attempts = 0,
                                         std::optional<std::int64_t> timestamp = std::nullopt) {
    auto context = store_->makePrivateContext();
    std::shared_ptr<RequestPersist> record;
    // Record edits run on the private context's own queue, then the context is saved so that the
    // queue's contexts can fetch the record.
    context->performAndWait([&] {
      record = RequestPersist::insert("tag" + path, *Request::make(server_.url(path), RequestMethod::post), strategy,
                                      *context);
      // 200 alone matches the acceptable codes these tests pass to queue_->request.
      record->setAcceptableStatusCode({200});
      // A preset count lets a test start near a limit, for example 32767.
      record->setNbrAttemps(attempts);
      if (timestamp) record->setTimestamp(*timestamp);
    });
    EXPECT_TRUE(store_->save(*context));
    return record;
  }

  void waitForPasses() {
    // The count reaches 0 only once every scheduled pass has ended, and a pass ends only after all
    // of its requests have reported.
    EXPECT_TRUE(platform::test::runMainUntil(
        [&] { return queue_->synchronizationOnperationQueue().operationCount() == 0; }));
  }

  std::vector<std::shared_ptr<RequestPersist>> records() {
    // Fetches records of every strategy; value() throws if the read fails.
    return store_->fetch(CoreData::fetchRequest(std::nullopt)).value();
  }

  bool logged(const std::string& line) {
    std::lock_guard lock(logMutex_);
    return std::ranges::count(log_, line) > 0;
  }

  test::TestHome home_;
  test::LoopbackServer server_;
  std::shared_ptr<CoreData> store_;
  std::shared_ptr<Dossel> queue_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(DosselQueueTest, StoringCountsPerStrategyAndOnlyOnInternetAvailableSchedulesAPass) {
  auto request = Request::make(server_.url("/manual"), RequestMethod::post);
  // A manual request is stored, but no pass is queued for it.
  ASSERT_TRUE(queue_->request("t", *request, Strategy::manually, {200}));
  EXPECT_EQ(queue_->synchronizationOnperationQueue().operationCount(), 0u);
  EXPECT_EQ(queue_->requestsPending(Strategy::manually), 1);
  EXPECT_EQ(queue_->requestsPending(Strategy::onInternetAvailable), 0);
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 1);

  // Suspending the queue keeps the scheduled pass waiting, so the count of 1 can be seen before
  // the pass runs.
  queue_->synchronizationOnperationQueue().setSuspended(true);
  auto online = Request::make(server_.url("/online"), RequestMethod::post);
  ASSERT_TRUE(queue_->request("t", *online, Strategy::onInternetAvailable, {200}));
  EXPECT_EQ(queue_->synchronizationOnperationQueue().operationCount(), 1u);
  EXPECT_EQ(queue_->requestsPending(Strategy::onInternetAvailable), 1);
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 2);
  queue_->synchronizationOnperationQueue().setSuspended(false);
  waitForPasses();
  // The pass sent only the onInternetAvailable one.
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(server_.received()[0].path, "/online");
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 1);

  // Sending at once stores nothing.
  auto now = queue_->request(*Request::make(server_.url("/now"), RequestMethod::get));
  ASSERT_TRUE(now);
  // A request sent at once carries the default acceptable range, 200 to 299.
  EXPECT_EQ((*now)->acceptableStatusCode().front(), 200);
  EXPECT_EQ((*now)->acceptableStatusCode().back(), 299);
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 1);
  EXPECT_EQ(server_.count(), 1u);
}

TEST_F(DosselQueueTest, RemovePendingRequestsByStrategy) {
  struct Case {
    std::optional<Strategy> removed;
    int manuallyLeft;
    int onlineLeft;
  };
  // Each case empties the store, stores two manual records and one online record, then removes one
  // strategy or all of them.
  for (auto [removed, manuallyLeft, onlineLeft] : {Case{Strategy::onInternetAvailable, 2, 0},
                                                   Case{Strategy::manually, 0, 1}, Case{std::nullopt, 0, 0}}) {
    queue_->removePendingRequests(std::nullopt);
    insert("/m1", Strategy::manually);
    insert("/m2", Strategy::manually);
    insert("/o1", Strategy::onInternetAvailable);
    queue_->removePendingRequests(removed);
    EXPECT_EQ(queue_->requestsPending(Strategy::manually), manuallyLeft);
    EXPECT_EQ(queue_->requestsPending(Strategy::onInternetAvailable), onlineLeft);
  }
}

TEST_F(DosselQueueTest, PassesReportProgressAndSendAtMostTwoAtATime) {
  // Answers are held until two requests are in flight, which proves the sends overlap. maxInFlight
  // then shows that no third request joined them.
  server_.openOnceInFlight(2);
  for (auto path : {"/o1", "/o2", "/o3"}) insert(path, Strategy::onInternetAvailable);
  for (auto path : {"/m1", "/m2"}) insert(path, Strategy::manually);

  Report online;
  queue_->synchronize(Strategy::onInternetAvailable, platform::QueuePriority::normal, online.progressBlock(),
                      online.responseBlock(), online.errorBlock());
  waitForPasses();
  // (0,3) is reported before any send, then one report follows each finished request: 4 reports
  // for 3 requests.
  ASSERT_EQ(online.progress.size(), 4u);
  EXPECT_EQ(online.progress.front(), std::make_pair(0, 3));
  EXPECT_EQ(online.progress.back(), std::make_pair(3, 3));
  EXPECT_EQ(online.responses.size(), 3u);
  EXPECT_EQ(server_.count(), 3u);
  EXPECT_EQ(server_.maxInFlight(), 2);
  // The two manual records are left untouched.
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 2);

  for (auto path : {"/o4", "/o5", "/o6"}) insert(path, Strategy::onInternetAvailable);
  Report all;
  // This pass takes every strategy: the two manual records plus three new online ones make 5.
  queue_->launchAllPersistedRequests(all.progressBlock(), all.responseBlock(), all.errorBlock());
  waitForPasses();
  EXPECT_EQ(all.progress.front(), std::make_pair(0, 5));
  EXPECT_EQ(all.progress.back(), std::make_pair(5, 5));
  EXPECT_EQ(server_.maxInFlight(), 2);
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);
  EXPECT_TRUE(logged("Requests : 5"));

  Report empty;
  queue_->launchAllPersistedRequests(empty.progressBlock());
  waitForPasses();
  // An empty store still reports (0,0) once.
  EXPECT_EQ(empty.progress, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_TRUE(logged("Requests : 0"));
}

TEST_F(DosselQueueTest, LaunchingAllStartsBeforeWaitingNormalPasses) {
  insert("/o1", Strategy::onInternetAvailable);
  std::mutex mutex;
  std::vector<std::string> started;
  auto recordStart = [&](std::string name) {
    return [&, name](int done, int) {
      std::lock_guard lock(mutex);
      // Only a pass's first progress report, with done at 0, marks that it started.
      if (done == 0) started.push_back(name);
    };
  };
  auto& passes = queue_->synchronizationOnperationQueue();
  // Both passes wait in the suspended queue. The launch for all is added second, yet it must start
  // first.
  passes.setSuspended(true);
  queue_->synchronize(Strategy::onInternetAvailable, platform::QueuePriority::normal, recordStart("normal"));
  queue_->launchAllPersistedRequests(recordStart("all"));
  passes.setSuspended(false);
  waitForPasses();
  EXPECT_EQ(started, (std::vector<std::string>{"all", "normal"}));
}

TEST_F(DosselQueueTest, ExpiredRecordsAreReportedAndDeleted) {
  // 218 days is past the 217-day default and 216 days is within it, so the old record is reported
  // as expired and deleted unsent, and the recent one is sent.
  insert("/old", Strategy::onInternetAvailable, 0, nowInSeconds() - 218 * day);
  insert("/recent", Strategy::onInternetAvailable, 0, nowInSeconds() - 216 * day);
  Report report;
  queue_->launchAllPersistedRequests(report.progressBlock(), report.responseBlock(), report.errorBlock());
  waitForPasses();
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0], std::make_pair(std::string("tag/old"), DosselError::expired()));
  EXPECT_EQ(report.responses, std::vector<std::string>{"tag/recent"});
  // Expired records still count toward progress: 2 of 2.
  EXPECT_EQ(report.progress.back(), std::make_pair(2, 2));
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(server_.received()[0].path, "/recent");
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);
}

TEST_F(DosselQueueTest, AttemptCountIsSentAndRaisedOnFailure) {
  server_.answer("/flaky", 503);
  // A record stored with 4 attempts is sent with 5, the count that includes this try.
  insert("/flaky", Strategy::manually, 4);
  Report report;
  queue_->launchAllPersistedRequests(report.progressBlock(), report.responseBlock(), report.errorBlock());
  waitForPasses();
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(server_.received()[0].headers.at("X-Attempt-Count"), "5");
  EXPECT_FALSE(server_.received()[0].headers.at("Date").empty());
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].second, DosselError::invalidStatusCode(503));
  // Raised in the file, not only in memory.
  EXPECT_EQ(CoreData::open(home_.database()).value()->fetch(CoreData::fetchRequest(std::nullopt))->front()->nbrAttemps(), 5);

  server_.answer("/flaky", 200);
  queue_->launchAllPersistedRequests();
  waitForPasses();
  // The raised count of 5 was saved, so the next try sends 6, and the success then deletes the
  // record.
  EXPECT_EQ(server_.received()[1].headers.at("X-Attempt-Count"), "6");
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);

  // At the 16-bit limit the count stays put.
  server_.answer("/flaky", 500);
  // 32767 is the int16 maximum. The header still shows 32768, while the stored count stays at
  // 32767.
  insert("/flaky", Strategy::manually, 32767);
  queue_->launchAllPersistedRequests();
  waitForPasses();
  EXPECT_EQ(server_.received()[2].headers.at("X-Attempt-Count"), "32768");
  EXPECT_EQ(records().front()->nbrAttemps(), 32767);
}

TEST_F(DosselQueueTest, PrepareHookRunsAfterTheAttemptHeaderAndIsTakenWhenAPassIsScheduled) {
  insert("/hooked", Strategy::manually, 1);
  std::vector<std::string> seenAttempts;
  // The hook sees the request after the attempt header is set: a record stored with 1 shows 2.
  queue_->setOnPrepareRequestBlock([&](const std::string& tag, std::shared_ptr<Request> request) {
    seenAttempts.push_back(tag + " " + request->headers()->at("X-Attempt-Count"));
    request->headers()->insert_or_assign("X-Hook", "first");
    return request;
  });
  // The pass is scheduled while the queue is suspended, and the hook is replaced before the pass
  // runs. The server sees "first", so a pass keeps the hook that was current when it was
  // scheduled.
  queue_->synchronizationOnperationQueue().setSuspended(true);
  queue_->launchAllPersistedRequests();
  queue_->setOnPrepareRequestBlock([](const std::string&, std::shared_ptr<Request> request) {
    request->headers()->insert_or_assign("X-Hook", "second");
    return request;
  });
  queue_->synchronizationOnperationQueue().setSuspended(false);
  waitForPasses();
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(server_.received()[0].headers.at("X-Hook"), "first");
  EXPECT_EQ(seenAttempts, std::vector<std::string>{"tag/hooked 2"});
}

// No stored request holds a token, however the caller spells the header: it
// is dropped before storing (one log line, without the value), the caller's
// request keeps it, and the prepare hook adds the token current at sending.
TEST_F(DosselQueueTest, StoredRequestsKeepNoTokenAndGetTheCurrentOneWhenSent) {
  std::string currentToken = "token-at-send";
  queue_->setOnPrepareRequestBlock([&](const std::string&, std::shared_ptr<Request> request) {
    request->headers()->insert_or_assign("Authorization", "Bearer " + currentToken);
    return request;
  });
  // Three spellings of the header name; each is stripped before storing.
  const std::string spellings[] = {"Authorization", "authorization", "AUTHORIZATION"};
  for (const auto& name : spellings) {
    SCOPED_TRACE(name);
    auto request = Request::make(server_.url("/tokened"), RequestMethod::post);
    request->setHeaders(Headers{{name, "Bearer token-at-store"}, {"X-Kept", "yes"}});
    ASSERT_TRUE(queue_->request("secret", *request, Strategy::manually, {200}));
    EXPECT_EQ(request->headers()->at(name), "Bearer token-at-store") << "the caller's request is not changed";
  }
  std::string stored;
  // The database file and its write-ahead log are read as raw bytes, since recent writes may exist
  // only in the log.
  for (const char* suffix : {"", "-wal"}) {
    std::ifstream file(home_.database().string() + suffix, std::ios::binary);
    stored.append(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_EQ(stored.find("token-at-store"), std::string::npos);
  EXPECT_NE(stored.find("X-Kept"), std::string::npos);
  {
    std::lock_guard lock(logMutex_);
    // One line per stored request, naming the tag and never the value.
    EXPECT_EQ(std::ranges::count(log_, "Authorization header not stored with a request of tag secret"), 3);
    for (const auto& line : log_) EXPECT_EQ(line.find("token-at-store"), std::string::npos) << line;
  }

  queue_->launchAllPersistedRequests();
  waitForPasses();
  ASSERT_EQ(server_.count(), 3u);
  for (const auto& received : server_.received()) {
    // The hook's token is the one sent, and the other header came through storage unchanged.
    EXPECT_EQ(received.headers.at("Authorization"), "Bearer token-at-send");
    EXPECT_EQ(received.headers.at("X-Kept"), "yes");
  }
}

TEST_F(DosselQueueTest, RecordThatCannotBeRebuiltIsReportedKeptAndExpires) {
  auto broken = insert("/broken", Strategy::manually);
  // Lowercase method text cannot be rebuilt into a request.
  broken->setValue("method", std::string("post"));
  store_->save(*store_->managedObjectContext());
  insert("/fine", Strategy::manually);

  Report report;
  queue_->launchAllPersistedRequests(report.progressBlock(), report.responseBlock(), report.errorBlock());
  waitForPasses();
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].second, DosselError::invalidRequest("No url or method provided!"));
  // No request is passed to the error block, because none could be built.
  EXPECT_EQ(report.errorRequests[0], nullptr);
  EXPECT_EQ(report.progress.back(), std::make_pair(2, 2));
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 1);  // kept
  // The broken record is neither deleted nor counted as an attempt.
  EXPECT_EQ(records().front()->nbrAttemps(), 0);

  // Ages the kept record past the expiration, so the next pass reports it as expired and deletes
  // it.
  records().front()->setTimestamp(nowInSeconds() - 218 * day);
  store_->save(*store_->managedObjectContext());
  Report later;
  queue_->launchAllPersistedRequests(later.progressBlock(), later.responseBlock(), later.errorBlock());
  waitForPasses();
  ASSERT_EQ(later.errors.size(), 1u);
  EXPECT_EQ(later.errors[0].second, DosselError::expired());
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);
}

TEST_F(DosselQueueTest, PassDoesNotRunOnTheMainQueue) {
  insert("/never", Strategy::manually);
  auto pass = std::make_shared<SynchronizationOperation>(std::nullopt, store_, std::make_shared<QueueSettings>());
  Report report;
  pass->progressBlock = report.progressBlock();
  // start runs main on this thread, and main refuses on the main thread and returns, so the
  // operation finishes with no progress.
  pass->start();  // on the main thread: returns at once instead of waiting forever
  EXPECT_TRUE(pass->isFinished());
  EXPECT_TRUE(report.progress.empty());
  EXPECT_EQ(server_.count(), 0u);
}

// Senders over one file, each with its own connection as separate programs
// have, replaying at the same time: every stored request goes out once.
TEST_F(DosselQueueTest, ConcurrentReplaysOverOneFileSendEachRequestOnce) {
  server_.setLatency(5ms);
  // Twenty records with alternating strategies, to be sent by three queues.
  for (int i = 0; i < 20; ++i) insert("/r" + std::to_string(i), i % 2 ? Strategy::manually : Strategy::onInternetAvailable);
  std::vector<std::shared_ptr<Dossel>> senders{queue_};
  // Two more queues, each opening the file through its own store, as separate programs would.
  for (int i = 0; i < 2; ++i) senders.push_back(Dossel::make(CoreData::open(home_.database()), nullptr));
  std::vector<Report> reports(senders.size());
  // All passes are queued while suspended, so they start together and compete for the sending
  // lock.
  for (auto& sender : senders) sender->synchronizationOnperationQueue().setSuspended(true);
  for (std::size_t i = 0; i < senders.size(); ++i)
    senders[i]->launchAllPersistedRequests(reports[i].progressBlock(), reports[i].responseBlock(), reports[i].errorBlock());
  for (auto& sender : senders) sender->synchronizationOnperationQueue().setSuspended(false);
  // The bound is long because passes that wait for the lock run one after another.
  EXPECT_TRUE(platform::RunLoop::main().runUntil(
      [&] {
        return std::ranges::all_of(senders, [](const auto& s) { return s->synchronizationOnperationQueue().operationCount() == 0; });
      },
      60s));
  EXPECT_EQ(server_.count(), 20u);
  std::set<std::string> paths;
  for (const auto& received : server_.received()) paths.insert(received.path);
  // Twenty distinct paths across twenty receipts means no request was sent twice.
  EXPECT_EQ(paths.size(), 20u);
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);
  std::size_t responses = 0;
  for (const auto& report : reports) {
    responses += report.responses.size();
    // No pass reported a skip: each waiting pass got the lock within the default bound.
    EXPECT_TRUE(report.errors.empty());
  }
  EXPECT_EQ(responses, 20u);
}

// A store whose folder went away while it was open (no other program can
// reach it by name, nor a lock file beside it) still sends what it holds:
// its passes are not skipped for want of a lock nobody else could take.
TEST_F(DosselQueueTest, AStoreWhoseFolderIsGoneStillSends) {
  insert("/orphan", Strategy::manually);
  const auto moved = home_.path().string() + ".gone";
  // The open store keeps working, but its folder no longer exists under the old name.
  std::filesystem::rename(home_.path(), moved);
  Report pass;
  queue_->launchAllPersistedRequests(pass.progressBlock(), pass.responseBlock(), pass.errorBlock());
  waitForPasses();
  EXPECT_EQ(server_.count(), 1u);
  // The folder is moved back so that TestHome can remove it.
  std::filesystem::rename(moved, home_.path());
}

// A sender that cannot have the stored requests within the bound skips its
// pass and says so; nothing is lost, and the next pass sends them. A holder
// that goes away (a program that ends or dies) lets the next pass through.
TEST_F(DosselQueueTest, PassSkipsWhileAnotherSenderHoldsTheStoredRequestsAndKeepsThem) {
  insert("/kept", Strategy::manually);
  // A short lock wait lets the blocked pass give up quickly.
  platform::FileLock::setWaitLimitForTesting(50ms);
  {
    // The test holds the sending lock through the same store while the pass runs.
    auto holder = store_->lockForSending();
    ASSERT_TRUE(holder) << holder.error();
    Report skipped;
    queue_->launchAllPersistedRequests(skipped.progressBlock(), skipped.responseBlock(), skipped.errorBlock());
    waitForPasses();
    EXPECT_EQ(server_.count(), 0u);
    EXPECT_TRUE(skipped.progress.empty());
    ASSERT_EQ(skipped.errors.size(), 1u);
    EXPECT_EQ(skipped.errors[0].first, "");
    EXPECT_EQ(skipped.errors[0].second.kind(), DosselError::Kind::unknown);
    EXPECT_NE(skipped.errors[0].second.message().find("another sender"), std::string::npos);
    EXPECT_EQ(skipped.errorRequests[0], nullptr);
    EXPECT_EQ(queue_->requestsPending(std::nullopt), 1);
    EXPECT_EQ(records().front()->nbrAttemps(), 0);
  }
  // Restores the default wait for the next pass.
  platform::FileLock::setWaitLimitForTesting(std::nullopt);
  Report later;
  queue_->launchAllPersistedRequests(later.progressBlock(), later.responseBlock(), later.errorBlock());
  waitForPasses();
  EXPECT_EQ(later.responses, std::vector<std::string>{"tag/kept"});
  EXPECT_EQ(server_.count(), 1u);
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);
}

TEST_F(DosselQueueTest, ReachabilityReportsSchedulePasses) {
  // The override makes the monitor report unreachable, and the queue is rebuilt with that monitor.
  platform::Reachability::setOverride(platform::ReachabilityStatus::notReachable);
  queue_ = Dossel::make(store_, std::make_unique<platform::Reachability>("www.example.com"));
  insert("/waiting", Strategy::onInternetAvailable);
  insert("/manual", Strategy::manually);
  // Lets the first reachability report arrive; while unreachable, nothing is sent.
  platform::RunLoop::main().runUntilIdle();
  waitForPasses();
  EXPECT_EQ(server_.count(), 0u);

  platform::Reachability::setOverride(platform::ReachabilityStatus::reachableViaEthernetOrWiFi);
  // Becoming reachable schedules an onInternetAvailable pass, and the manual record stays stored.
  EXPECT_TRUE(platform::test::runMainUntil([&] { return queue_->requestsPending(Strategy::onInternetAvailable) == 0; }));
  waitForPasses();
  // The override is cleared before the assertions below.
  platform::Reachability::setOverride(std::nullopt);
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(server_.received()[0].path, "/waiting");
  EXPECT_EQ(queue_->requestsPending(Strategy::manually), 1);
}

TEST_F(DosselQueueTest, UnreadableDatabaseDisablesTheQueue) {
  const auto file = home_.path() / "Broken.sqlite";
  // Plain text is written where the database file should be.
  std::ofstream(file) << "not a database: plain text that fills more than the header of one";
  log_.clear();
  // open's error is handed to make, which builds a queue that is disabled with a logged reason.
  queue_ = Dossel::make(CoreData::open(file), nullptr);
  ASSERT_TRUE(queue_->disabledReason());
  EXPECT_EQ(queue_->disabledReason()->kind(), DosselError::Kind::persistError);
  EXPECT_EQ(std::ranges::count_if(log_, [](const std::string& line) { return line.starts_with("Request queue disabled"); }), 1);

  auto stored = queue_->request("t", *Request::make(server_.url("/x"), RequestMethod::post), Strategy::onInternetAvailable, {200});
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind(), DosselError::Kind::persistError);
  // requestsPending gives 0, while countRequestsPending returns the error.
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);
  const auto counted = queue_->countRequestsPending(std::nullopt);
  ASSERT_FALSE(counted);
  EXPECT_EQ(counted.error().kind(), DosselError::Kind::persistError);
  queue_->removePendingRequests(std::nullopt);

  Report report;
  queue_->launchAllPersistedRequests(report.progressBlock(), report.responseBlock(), report.errorBlock());
  waitForPasses();
  EXPECT_TRUE(report.progress.empty());
  EXPECT_EQ(server_.count(), 0u);
}

// A table that cannot be read (another program dropped it, the schema's
// version still saying it is there) is told: the count fails with the
// store's reason, and a pass reports the failed read once and sends nothing.
// requestsPending still gives 0. Both used to look like an empty queue.
TEST_F(DosselQueueTest, UnreadableTableIsToldToCountersAndPasses) {
  insert("/a", Strategy::manually);
  ASSERT_EQ(queue_->countRequestsPending(std::nullopt), 1);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(home_.database().c_str(), &db), SQLITE_OK);
  // The table is dropped through a separate connection, so the queue's store still expects it.
  EXPECT_EQ(sqlite3_exec(db, "DROP TABLE RequestPersist", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  const auto counted = queue_->countRequestsPending(Strategy::manually);
  ASSERT_FALSE(counted);
  EXPECT_EQ(counted.error().kind(), DosselError::Kind::persistError);
  EXPECT_NE(counted.error().description().find("no such table"), std::string::npos) << counted.error().description();
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);

  Report report;
  queue_->launchAllPersistedRequests(report.progressBlock(), report.responseBlock(), report.errorBlock());
  waitForPasses();
  ASSERT_EQ(report.errors.size(), 1u);
  EXPECT_EQ(report.errors[0].second.kind(), DosselError::Kind::persistError);
  EXPECT_EQ(report.errorRequests[0], nullptr);
  EXPECT_TRUE(report.responses.empty());
  EXPECT_EQ(server_.count(), 0u);
}

TEST_F(DosselQueueTest, StoredRequestSurvivesARestartAndIsDeliveredWhenTheServerIsUp) {
  int port;
  {
    // A server is made and destroyed only to obtain a free port, which is closed by the time of
    // the first send.
    test::LoopbackServer reserved;
    port = reserved.port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/event";
  auto request = Request::make(url, RequestMethod::post);
  request->setHeaders(Headers{{"Content-Type", "application/json"}});
  request->setBody(Data{'{', '}'});
  ASSERT_TRUE(queue_->request("events", *request, Strategy::onInternetAvailable, {200}));
  // The pass fails against the closed port, keeps the record and raises its attempt count to 1.
  waitForPasses();  // the server is down: the send fails
  EXPECT_EQ(records().front()->nbrAttemps(), 1);

  // A restart: a new queue over the same file.
  queue_.reset();
  store_.reset();
  store_ = CoreData::open(home_.database()).value();
  queue_ = Dossel::make(store_, nullptr);
  ASSERT_EQ(queue_->requestsPending(std::nullopt), 1);

  // A server bound to the same port; the check catches a port taken in the meantime.
  test::LoopbackServer server(port);
  ASSERT_EQ(server.port(), port);
  queue_->launchAllPersistedRequests();
  waitForPasses();
  ASSERT_EQ(server.count(), 1u);
  const auto received = server.received()[0];
  EXPECT_EQ(received.method, "POST");
  EXPECT_EQ(received.body, "{}");
  // 2 counts the failed attempt before the restart plus this one.
  EXPECT_EQ(received.headers.at("X-Attempt-Count"), "2");
  EXPECT_TRUE(received.headers.contains("Date"));
  EXPECT_EQ(queue_->requestsPending(std::nullopt), 0);
}

}  // namespace
}  // namespace dossel
