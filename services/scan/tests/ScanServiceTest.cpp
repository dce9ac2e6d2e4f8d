#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "events/Pellam.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "services/common/CoreDataService.h"
#include "services/common/tests/TestHome.h"
#include "services/scan/CoverCacheService.h"
#include "services/scan/HistoryServiceImpl.h"
#include "services/scan/ScanServiceImpl.h"
#include "services/scan/ScenarioService.h"
#include "services/scan/tests/HeldDownloads.h"
#include "services/scan/tests/ScanFixtures.h"
#include "platform/testing/WaitBound.h"

namespace plexa {
namespace {

using testing::makeScan;
using testing::ScanParts;

// Answers each code with a fresh scan built from its parts, on the main queue.
class ScenarioStandIn final : public ScenarioService {
public:
    void matchingScenario(const std::string& vxcode, ScenarioResponseOptions options, Completion completion) override
    {
        ++calls;
        lastOptions = options;
        auto parts = answers.at(vxcode);
        parts.vxcode = vxcode;
        auto scan = makeScan(parts);
        platform::DispatchQueue::main().async([this, scan, completion] {
            completion(scan);
            ++answered;
        });
    }
    std::map<std::string, ScanParts> answers;
    std::atomic<int> calls = 0;
    std::atomic<int> answered = 0;
    std::optional<ScenarioResponseOptions> lastOptions;
};

// Cover files answered at once: "<kind>:<md5>" as text, none for digests
// starting with "missing". Digests starting with "stalled" wait until the
// test answers them, with none (a download that stalled, then failed).
class CoverFilesStandIn final : public CoverCacheService {
public:
    void load(CoverFileType cover, const platform::URL&, const std::string& md5, Completion completion) override
    {
        if (md5.starts_with("stalled")) {
            // Counted once kept, so that a test that saw the count fails it.
            std::lock_guard lock(mutex);
            stalled.push_back(std::move(completion));
            ++loads;
            return;
        }
        ++loads;
        if (md5.starts_with("missing")) return completion(std::nullopt, std::nullopt);
        completion(std::string(rawValue(cover)) + ":" + md5, std::nullopt);
    }
    void failStalled()
    {
        std::vector<Completion> waiting;
        {
            std::lock_guard lock(mutex);
            waiting.swap(stalled);
        }
        for (auto& completion : waiting) completion(std::nullopt, std::nullopt);
    }
    std::atomic<int> loads = 0;
    std::mutex mutex;
    std::vector<Completion> stalled;
};

struct Recorder final : ScanServiceDelegate {
    void scanServiceDidScan(ScanService&, std::shared_ptr<Scan> scan) override
    {
        std::lock_guard lock(mutex);
        scans.push_back({scan, platform::RunLoop::isMainThread()});
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return scans.size();
    }
    // The scans told so far (each with whether it came on the main thread).
    std::vector<std::pair<std::shared_ptr<Scan>, bool>> told()
    {
        std::lock_guard lock(mutex);
        return scans;
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        scans.clear();
    }
    std::mutex mutex;
    std::vector<std::pair<std::shared_ptr<Scan>, bool>> scans;
};

// Covers and failures a request delivered, with the queue each came on.
struct Delivered {
    std::mutex mutex;
    std::vector<std::string> designs;  // the cover's design text, or "error:<status>"
    std::vector<std::string> queues;
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return designs.size();
    }
    // What came so far: the designs, and the queues they came on.
    std::pair<std::vector<std::string>, std::vector<std::string>> taken()
    {
        std::lock_guard lock(mutex);
        return {designs, queues};
    }
    void add(std::string what)
    {
        std::lock_guard lock(mutex);
        designs.push_back(std::move(what));
        queues.push_back(platform::RunLoop::isMainThread() ? "main" : platform::DispatchQueue::currentSerialQueueLabel());
    }
};

class RecordingCollector final : public pellam::Pellam {
public:
    RecordingCollector() : Pellam(Environment::custom("http://127.0.0.1:9/api/event-collector/v1"), nullptr) {}
    void post(pellam::EventType eventType, std::optional<pellam::Module>, std::optional<pellam::Device>,
              std::optional<pellam::Os>, std::optional<pellam::Network>, std::optional<pellam::Location>) override
    {
        std::lock_guard lock(mutex);
        events.push_back(eventType);
    }
    std::mutex mutex;
    std::vector<pellam::EventType> events;
};

class ScanServiceTest : public testing::LoggingHome {
protected:
    void SetUp() override
    {
        LoggingHome::SetUp();
        detail::forgetCurrentUser();
        history = std::make_shared<HistoryServiceImpl>("histories", true, std::make_shared<CoreDataService>());
        scenario = std::make_shared<ScenarioStandIn>();
        covers = std::make_shared<CoverFilesStandIn>();
        downloads = std::make_shared<testing::HeldDownloads>();
        delegate = std::make_shared<Recorder>();
    }
    void TearDown() override
    {
        platform::RunLoop::main().runUntilIdle();
        pellam::Pellam::setDefault(nullptr);
        LoggingHome::TearDown();
    }

    std::shared_ptr<ScanServiceImpl> service(bool fallback = false, bool withCovers = true)
    {
        auto made = std::make_shared<ScanServiceImpl>(scenario, history, withCovers ? covers : nullptr, downloads, nullptr,
                                                      CachePolicy::returnCacheDataAndFetch, fallback);
        made->setDelegate(delegate);
        return made;
    }

    // Runs one scan and waits until its answer was handled, the expected
    // cover loads ran and the expected deliveries came.
    std::shared_ptr<Delivered> run(ScanService& scans, const std::string& code, int expectedLoads, std::size_t expected,
                                   bool viaResolve = false)
    {
        auto delivered = std::make_shared<Delivered>();
        const int answeredBefore = scenario->answered;
        const int loadsBefore = covers->loads;
        if (viaResolve) {
            scans.resolve(std::make_shared<ombrix::Quorb>(0, code, std::vector<double>(9), std::vector<double>(9)),
                          [delivered](std::shared_ptr<const ombrix::Cover> cover) {
                              delivered->add(cover ? cover->jsonDesign() : "none");
                          });
        } else {
            scans.scan(code, true, [delivered](std::expected<std::shared_ptr<const ombrix::Cover>, ScenarioError> result) {
                delivered->add(result ? (*result)->jsonDesign()
                                      : "error:" + std::string(ScenarioError::rawValue(result.error().kind())));
            });
        }
        EXPECT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                return scenario->answered > answeredBefore && covers->loads - loadsBefore >= expectedLoads
                    && delivered->count() >= expected;
            },
            std::chrono::seconds(10)));
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(covers->loads - loadsBefore, expectedLoads) << code;
        EXPECT_EQ(delivered->count(), expected) << code;
        return delivered;
    }

    std::shared_ptr<HistoryServiceImpl> history;
    std::shared_ptr<ScenarioStandIn> scenario;
    std::shared_ptr<CoverFilesStandIn> covers;
    std::shared_ptr<testing::HeldDownloads> downloads;
    std::shared_ptr<Recorder> delegate;
};

ScanParts failing(ScenarioError error)
{
    ScanParts parts;
    parts.templateMd5.reset();
    parts.designMd5.reset();
    parts.thing = nullptr;
    parts.imageUrl.reset();
    parts.error = std::move(error);
    return parts;
}

TEST_F(ScanServiceTest, CompletionsPerRequest)
{
    ScanParts changed;
    changed.designMd5 = "d2";
    ScanParts missingFile;
    missingFile.designMd5 = "missing-d";
    ScanParts missingTemplate;
    missingTemplate.templateMd5 = "missing-t";
    ScanParts stalledFile;
    stalledFile.designMd5 = "stalled-d";
    const auto noConnection = ScenarioError::server(ServerError(ServerError::ServerErrorStatus::noConnection));
    struct Row {
        const char* name;
        std::optional<ScanParts> stored;
        ScanParts fresh;
        int loads;
        std::vector<std::string> designs;
        std::size_t delegateCalls;
        std::size_t late = 0;  // of the designs, those that come once stalled loads fail
    };
    const std::vector<Row> rows = {
        {"stored, equal answer", ScanParts{}, {}, 2, {"design:d1"}, 2},
        {"stored, changed answer", ScanParts{}, changed, 4, {"design:d1", "design:d2"}, 2},
        {"stored, error answer", ScanParts{}, failing(noConnection), 2, {"design:d1"}, 2},
        // The stored cover's file fails after the fresh cover was shown: the
        // fresh cover stays.
        {"stored cover failing late, changed answer", stalledFile, {}, 4, {"design:d1"}, 2},
        {"stored cover failing late, equal answer", stalledFile, stalledFile, 2, {"error:noCoverDesign"}, 2, 1},
        {"fresh answer", std::nullopt, {}, 2, {"design:d1"}, 1},
        {"fresh answer, design missing", std::nullopt, missingFile, 2, {"error:noCoverDesign"}, 1},
        {"fresh answer, template missing", std::nullopt, missingTemplate, 2, {"error:noCoverTemplate"}, 1},
        {"fresh error", std::nullopt, failing(noConnection), 0, {"error:server"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        history->deleteAll();
        if (row.stored) history->save(*makeScan(*row.stored));
        delegate->clear();
        scenario->answers["4abcdefgh"] = row.fresh;
        auto scans = service();
        auto delivered = run(*scans, "4abcdefgh", row.loads, row.designs.size() - row.late);
        // Stalled loads fail now; once every cover's queue has let go of the
        // completion (and so of what it delivers to), nothing more can come.
        covers->failStalled();
        const std::weak_ptr<Delivered> watched = delivered;
        EXPECT_TRUE(platform::test::runMainUntil([&] { return watched.use_count() == 1; }));
        const auto [came, queues] = delivered->taken();
        auto designs = came;
        std::sort(designs.begin(), designs.end());
        EXPECT_EQ(designs, row.designs);
        // Scenario errors come on the main queue, covers and cover files
        // that cannot be had on the cover's queue.
        for (std::size_t i = 0; i < queues.size(); ++i) {
            EXPECT_EQ(queues[i], came[i] == "error:server" ? "main" : "cover.loading");
        }
        const auto told = delegate->told();
        ASSERT_EQ(told.size(), row.delegateCalls);
        // The stored scan is told on the caller's thread (here the main
        // thread too) first; the fresh answer last, on the main queue.
        if (row.stored) {
            EXPECT_TRUE(told.front().first->fromCache());
        }
        EXPECT_FALSE(told.back().first->fromCache());
        EXPECT_TRUE(told.back().second);
    }
}

TEST_F(ScanServiceTest, AnswersAreRecordedInTheHistory)
{
    auto scans = service();
    // A paired code is saved: event id, then the picture download.
    scenario->answers["4abcdefgh"] = {};
    run(*scans, "4abcdefgh", 2, 1);
    const auto stored = history->scan("4abcdefgh");
    ASSERT_TRUE(stored && stored->eventId());
    EXPECT_EQ(delegate->told().back().first->eventId(), stored->eventId());
    ASSERT_EQ(downloads->count(), 1u);
    EXPECT_EQ(downloads->calls()[0].url, "https://img.test/q/1?format=png");
    EXPECT_EQ(downloads->calls()[0].destination.filename(), *stored->eventId() + ".png");
    EXPECT_EQ(downloads->calls()[0].destination.parent_path().filename(), "quorbs");
    EXPECT_EQ(scenario->lastOptions, ScenarioResponseOptions::withQuorbImage);

    // An unpaired code: its record goes, its cover still comes, no picture.
    ScanParts unpaired;
    unpaired.thing = nullptr;
    scenario->answers["4abcdefgh"] = unpaired;
    run(*scans, "4abcdefgh", 4, 2);  // the stored cover, then the fresh one
    EXPECT_FALSE(history->scan("4abcdefgh"));
    EXPECT_EQ(downloads->count(), 1u);

    // Server errors without a stored scan are pending; the others are not,
    // and a later answer clears the mark.
    const std::vector<std::pair<ScenarioError, bool>> errors = {
        {ScenarioError::server(ServerError(ServerError::ServerErrorStatus::noConnection)), true},
        {ScenarioError::quorbNotRecognize(), false},
        {ScenarioError::noCoverTemplate(), false},
    };
    for (const auto& [error, pending] : errors) {
        scenario->answers["5abcdefgh"] = failing(error);
        run(*scans, "5abcdefgh", 0, 1);
        EXPECT_EQ(history->pendingVxcodes().value(), pending ? std::vector<std::string>{"5abcdefgh"} : std::vector<std::string>{});
        // The server error is kept with its record; the others delete it.
        EXPECT_EQ(bool(history->scan("5abcdefgh")), pending);
    }
    EXPECT_EQ(history->scan("5abcdefgh"), nullptr);
}

// A sign-out between a scan's request and its answer: the answer belongs to
// the ended session and is dropped: no history row, no pending mark, no
// picture. The caller still hears the scan end: as a failed scan
// (server(cancelled), which the resolve road shows as the error cover), or
// by the stored scan's cover when one was shown.
TEST_F(ScanServiceTest, AnAnswerArrivingAfterSignOutIsDropped)
{
    ScanParts changed;
    changed.designMd5 = "d2";
    struct Row {
        const char* name;
        bool stored;
        ScanParts fresh;
        int loads;
        std::vector<std::string> outcomes;
    };
    const std::vector<Row> rows = {
        {"paired answer", false, {}, 0, {"error:cancelled"}},
        {"failed answer", false, failing(ScenarioError::server(ServerError(ServerError::ServerErrorStatus::noConnection))), 0,
         {"error:cancelled"}},
        {"stored scan shown, changed answer", true, changed, 2, {"design:d1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        history->deleteAll();
        if (row.stored) history->save(*makeScan({}));
        delegate->clear();
        scenario->answers["4abcdefgh"] = row.fresh;
        const int answeredBefore = scenario->answered;
        const int loadsBefore = covers->loads;
        auto delivered = std::make_shared<Delivered>();
        service()->scan("4abcdefgh", true, [delivered](std::expected<std::shared_ptr<const ombrix::Cover>, ScenarioError> result) {
            const auto server = result ? std::nullopt : result.error().serverError();
            delivered->add(result ? (*result)->jsonDesign()
                                  : "error:" + std::string(server ? ServerError::statusName(server->status()) : "other"));
        });
        // The stand-in answers on the main queue, after the sign-out's clearing.
        AuthStatus::resetAuthState();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return scenario->answered > answeredBefore && delivered->count() >= row.outcomes.size(); },
            std::chrono::seconds(10)));
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(delivered->taken().first, row.outcomes);
        EXPECT_EQ(covers->loads - loadsBefore, row.loads);
        // Only the stored scan was told, and its row is all the history holds.
        EXPECT_EQ(delegate->count(), row.stored ? 1u : 0u);
        EXPECT_EQ(history->scans().value().size(), row.stored ? 1u : 0u);
        EXPECT_TRUE(history->pendingVxcodes().value().empty());
        EXPECT_EQ(downloads->count(), 0u);
    }
}

TEST_F(ScanServiceTest, FallbackCoversOnTheResolveRoad)
{
    auto collector = std::make_shared<RecordingCollector>();
    pellam::Pellam::setDefault(collector);
    const auto read = [](const char* name) {
        std::ifstream file(*platform::Bundle::main()->pathForResource(name, "json"));
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    struct Row {
        ScenarioError error;
        const char* design;
    };
    const std::vector<Row> rows = {
        {ScenarioError::quorbNotRecognize(), "design-error-quorb-not-recognize"},
        {ScenarioError::server(ServerError(ServerError::ServerErrorStatus::noConnection)), "design-error-no-connection"},
        {ScenarioError::server(ServerError(ServerError::ServerErrorStatus::unauthorized)), "design-error"},
        {ScenarioError::noCoverTemplate(), "design-error"},
        {ScenarioError::noCoverDesign(), "design-error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.design);
        scenario->answers["5abcdefgh"] = failing(row.error);
        EXPECT_EQ(run(*service(true), "5abcdefgh", 0, 1, true)->taken().first, std::vector<std::string>{read(row.design)});
        EXPECT_EQ(run(*service(false), "5abcdefgh", 0, 1, true)->taken().first, std::vector<std::string>{"none"});
    }
    std::lock_guard lock(collector->mutex);
    ASSERT_EQ(collector->events.size(), 2 * rows.size());
    EXPECT_EQ(collector->events[0], pellam::EventType::vxcode("5abcdefgh"));
}

TEST_F(ScanServiceTest, WithoutCoverCacheNothingIsLoadedOrAwaited)
{
    scenario->answers["4abcdefgh"] = {};
    auto scans = service(false, false);
    run(*scans, "4abcdefgh", 0, 0);
    EXPECT_TRUE(history->scan("4abcdefgh"));
    EXPECT_EQ(delegate->count(), 1u);
}

TEST_F(ScanServiceTest, DelegateIsHeldWeakly)
{
    auto scans = service();
    EXPECT_EQ(scans->delegate(), delegate);
    delegate.reset();
    EXPECT_FALSE(scans->delegate());
    scenario->answers["4abcdefgh"] = {};
    run(*scans, "4abcdefgh", 2, 1);
}

TEST_F(ScanServiceTest, FallbackPagesFromTheBundle)
{
    const auto scans = service(true);
    const auto cover = scans->fallbackCover("design-error");
    EXPECT_NE(cover->templateHTML().find("<html"), std::string::npos);
    EXPECT_EQ(cover->jsonBindings(), "{}");
    EXPECT_EQ(cover->jsonSources(), "{}");
    EXPECT_EQ(scans->fallbackCover("design-unknown")->templateHTML(),
              "<h1>FATAL ERROR - No cover available in this app...</h1>");
    EXPECT_EQ(scans->fallbackCover("../design-error")->templateHTML(),
              "<h1>FATAL ERROR - No cover available in this app...</h1>");

    // Shipped pages that cannot be read or are not UTF-8.
    const auto resources = home / "resources";
    std::filesystem::create_directories(resources);
    std::ofstream(resources / "cover-reference-fallbacks.html") << "<p>";
    std::ofstream(resources / "design-latin1.json") << "caf\xE9";
    const auto previous = platform::Bundle::main();
    platform::Bundle::setMain(std::make_shared<platform::Bundle>(platform::Bundle::Info{}, resources));
    EXPECT_EQ(scans->fallbackCover("design-latin1")->templateHTML(),
              "<h1>FATAL ERROR - Incompatible cover found in this app...</h1>");
    std::filesystem::permissions(resources / "design-latin1.json", std::filesystem::perms::none);
    const auto unreadable = scans->fallbackCover("design-latin1")->templateHTML();
    platform::Bundle::setMain(previous);
    if (geteuid() != 0) {
        EXPECT_TRUE(unreadable.starts_with("<h1>FATAL ERROR - Failled get cover data : ")) << unreadable;
        EXPECT_TRUE(unreadable.ends_with(".</h1>")) << unreadable;
    }
}

} // namespace
} // namespace plexa
