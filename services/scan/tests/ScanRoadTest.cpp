// The scan road end to end: the mono-tag machine resolves tags through the
// real scan service, scenario service, history (SQLite), cover cache and
// download service against the loopback platform.

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "events/Pellam.h"
#include "ombrix/MonoTagStateMachine.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "scanning/tests/CoverFakes.h"
#include "services/common/CoreDataService.h"
#include "services/common/DeviceService.h"
#include "services/common/DownloadService.h"
#include "services/common/Service.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/common/tests/ReadFile.h"
#include "services/scan/CoverCacheServiceImpl.h"
#include "services/scan/HistoryServiceImpl.h"
#include "services/scan/ScanServiceImpl.h"
#include "services/scan/ScenarioServiceImpl.h"
#include "services/scan/tests/ScanFixtures.h"

namespace plexa {
namespace {

constexpr const char* templateMd5 = "730b499d4a6741f804e124fed465ccdf";
constexpr const char* designMd5 = "0ffec1d44bf1ac99d21f39a06331f1e9";

struct RoadDelegate final : ScanServiceDelegate {
    void scanServiceDidScan(ScanService&, std::shared_ptr<Scan> scan) override
    {
        std::lock_guard lock(mutex);
        scans.push_back(scan);
        threads.push_back(std::this_thread::get_id());
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return scans.size();
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<Scan>> scans;
    std::vector<std::thread::id> threads;
};

class ScanRoadTest : public testing::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        detail::forgetCurrentUser();
        peer.load("scan-road");
        signIn("halvane");
        testing::signIn("user-a");
        history = std::make_shared<HistoryServiceImpl>("histories", true, std::make_shared<CoreDataService>());
        downloads = DownloadService::init(network);
        covers = std::make_shared<CoverCacheServiceImpl>(downloads);
        scenario = std::make_shared<ScenarioServiceImpl>(network, nullptr, std::make_shared<DeviceServiceImpl>());
        delegate = std::make_shared<RoadDelegate>();
        collector = pellam::Pellam::make(pellam::Pellam::Environment::custom(
            replacingPlaceholder(peer.baseURL(), "") + "api/event-collector/v1"));
        pellam::Pellam::setDefault(collector);
    }
    void TearDown() override
    {
        platform::RunLoop::main().runUntilIdle();
        pellam::Pellam::setDefault(nullptr);
        testing::signOut();
        detail::forgetCurrentUser();
        NetworkFixture::TearDown();
    }

    std::shared_ptr<ScanServiceImpl> service(bool fallback = false)
    {
        auto made = std::make_shared<ScanServiceImpl>(scenario, history, covers, downloads, nullptr,
                                                      CachePolicy::returnCacheDataAndFetch, fallback);
        made->setDelegate(delegate);
        return made;
    }

    // A machine over a recording cover view that saw one frame without tags.
    std::pair<std::shared_ptr<ombrix::MonoTagStateMachine>, std::shared_ptr<ombrix::test::RecordingCoverView>>
    machine(std::shared_ptr<ScanService> resolver)
    {
        auto made = ombrix::MonoTagStateMachine::create(std::move(resolver));
        auto view = std::make_shared<ombrix::test::RecordingCoverView>();
        made->setCoverView(view);
        made->setVibrationEnabled(false);
        made->process({});
        return {made, view};
    }

    // Shows the tag to the machine, from a frame thread of its own.
    static void show(ombrix::StateMachine& machine, const std::string& code)
    {
        const ombrix::TagList tags{
            std::make_shared<ombrix::Quorb>(1, code, std::vector<double>(9, 0.0), std::vector<double>(9, 0.0))};
        std::thread frames([&] { machine.process(tags); });
        frames.join();
    }

    static std::size_t countCalls(const ombrix::test::RecordingCoverView& view, const std::string& prefix)
    {
        std::size_t n = 0;
        for (const auto& call : view.calls()) n += call.starts_with(prefix);
        return n;
    }

    std::size_t requestsTo(const std::string& path)
    {
        std::size_t n = 0;
        for (const auto& request : peer.requests()) n += request["path"] == path;
        return n;
    }

    bool settled(const std::function<bool()>& predicate)
    {
        const bool held = testing::runMainUntil(predicate);
        platform::RunLoop::main().runUntilIdle();
        return held;
    }

    static std::filesystem::path documents() { return platform::Sandbox::documents(); }

    // Resolves the tag; its covers' designs (or "none") gather in `designs`.
    void resolve(ScanService& scans, const std::string& code)
    {
        scans.resolve(std::make_shared<ombrix::Quorb>(1, code, std::vector<double>(9), std::vector<double>(9)),
                      [this](std::shared_ptr<const ombrix::Cover> cover) {
                          std::lock_guard lock(designsMutex);
                          designs.push_back(cover ? cover->jsonDesign() : "none");
                      });
    }
    std::size_t delivered()
    {
        std::lock_guard lock(designsMutex);
        return designs.size();
    }
    static std::string fallbackDesign(const char* name)
    {
        return testing::readFile(*platform::Bundle::main()->pathForResource(name, "json"));
    }

    std::mutex designsMutex;
    std::vector<std::string> designs;

    std::shared_ptr<HistoryServiceImpl> history;
    std::shared_ptr<FileDownloadService> downloads;
    std::shared_ptr<CoverCacheServiceImpl> covers;
    std::shared_ptr<ScenarioServiceImpl> scenario;
    std::shared_ptr<RoadDelegate> delegate;
    std::shared_ptr<pellam::Pellam> collector;
};

TEST_F(ScanRoadTest, PairedCodeFirstThenFromTheHistory)
{
    auto scans = service();
    auto [mono, view] = machine(scans);
    show(*mono, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return countCalls(*view, "content 4abcdefgh") == 1 && delegate->count() == 1; }));

    const auto request = [&] {
        for (const auto& r : peer.requests()) {
            if (r["path"] == "/scenario/graphql/") return r;
        }
        return nlohmann::json();
    }();
    EXPECT_EQ(request["host"], "halvane.localhost:" + std::to_string(peer.port()));
    const auto context = peer.calls().back()["args"]["context"];
    EXPECT_EQ(context["vxcode"], "4abcdefgh");
    EXPECT_EQ(context["userId"], "user-a");

    const auto scan = delegate->scans.at(0);
    EXPECT_FALSE(scan->fromCache());
    ASSERT_TRUE(scan->thing());
    ASSERT_TRUE(scan->eventId());
    EXPECT_EQ(history->scans().value().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(documents() / "covers" / "template" / templateMd5));
    EXPECT_TRUE(std::filesystem::exists(documents() / "covers" / "design" / designMd5));
    const auto picture = documents() / "quorbs" / (*scan->eventId() + ".png");
    ASSERT_TRUE(settled([&] { return std::filesystem::exists(picture); }));
    EXPECT_TRUE(testing::readFile(picture).starts_with("\x89PNG"));
    EXPECT_NE(view->calls().back().find("<div id=\"cover\">Pump</div>"), std::string::npos);
    // The scanned-code event reaches the collector.
    EXPECT_TRUE(settled([&] { return requestsTo("/api/event-collector/v1/event") == 1; }));
    for (const auto& r : peer.requests()) {
        if (r["path"] == "/api/event-collector/v1/event") {
            EXPECT_NE(r["body"].dump().find("4abcdefgh"), std::string::npos);
        }
    }

    // Again, with the answer held: the stored scan and its cover come first.
    peer.hold("/scenario/graphql/");
    mono->reset();
    mono->process({});
    view->clear();
    show(*mono, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return countCalls(*view, "content 4abcdefgh") == 1 && delegate->count() == 2; }));
    EXPECT_TRUE(delegate->scans.at(1)->fromCache());
    EXPECT_EQ(delegate->scans.at(1)->eventId(), scan->eventId());
    peer.release("/scenario/graphql/");
    ASSERT_TRUE(settled([&] { return delegate->count() == 3; }));
    const auto fresh = delegate->scans.at(2);
    EXPECT_FALSE(fresh->fromCache());
    EXPECT_EQ(fresh->eventId(), scan->eventId());
    EXPECT_GT(history->scan("4abcdefgh")->date(), scan->date());
    // The picture is revalidated; the cover files are not asked for again.
    ASSERT_TRUE(settled([&] { return requestsTo("/files/quorb-4abcdefgh.png") == 2; }));
    EXPECT_EQ(requestsTo("/files/cover-template.html"), 1u);
    EXPECT_EQ(requestsTo("/files/cover-design.json"), 1u);
    EXPECT_EQ(countCalls(*view, "content 4abcdefgh"), 1u);
    nlohmann::json revalidation;
    for (const auto& r : peer.requests()) {
        if (r["path"] == "/files/quorb-4abcdefgh.png") revalidation = r;
    }
    EXPECT_TRUE(revalidation["headers"].contains("if-modified-since"));

    // The stored scan was told on the frame thread, the fresh answers on the main thread.
    EXPECT_NE(delegate->threads.at(1), std::this_thread::get_id());
    EXPECT_EQ(delegate->threads.at(2), std::this_thread::get_id());
}

TEST_F(ScanRoadTest, UnpairedAndUnknownCodes)
{
    auto scans = service(true);
    auto [mono, view] = machine(scans);
    show(*mono, "5abcdefgh");
    ASSERT_TRUE(settled([&] { return countCalls(*view, "content 5abcdefgh") == 1; }));
    EXPECT_FALSE(history->scan("5abcdefgh"));

    // An unknown code: the fallback page of an unrecognized tag.
    mono->reset();
    mono->process({});
    show(*mono, "9zzzzzzzz");
    ASSERT_TRUE(settled([&] { return countCalls(*view, "content 9zzzzzzzz") == 1; }));
    EXPECT_NE(view->calls().back().find("<html"), std::string::npos);
    EXPECT_TRUE(history->pendingVxcodes().value().empty());

    // Without fallback covers the machine is reset instead.
    auto [plain, plainView] = machine(service(false));
    show(*plain, "9zzzzzzzz");
    ASSERT_TRUE(settled([&] { return countCalls(*plainView, "closeAll") == 1; }));
    EXPECT_EQ(countCalls(*plainView, "content"), 0u);
    EXPECT_EQ(plain->currentState(), ombrix::State::initial);
}

TEST_F(ScanRoadTest, ClosedConnectionMarksTheCodePending)
{
    auto scans = service(true);
    // Every try closes the connection (the HTTP client may retry once on a
    // reused connection); the next script passes one request through.
    const auto closing = [&] { peer.script("/scenario/graphql/", {{"close", true}}); };
    const auto answering = [&] { peer.script("/scenario/graphql/", {{"times", 1}}); };
    closing();
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 1; }));
    answering();
    EXPECT_EQ(designs[0], fallbackDesign("design-error"));
    EXPECT_EQ(history->pendingVxcodes().value(), std::vector<std::string>{"4abcdefgh"});
    const auto failed = history->scan("4abcdefgh");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failed->error());
    EXPECT_EQ(failed->error()->kind(), ScenarioError::ScenarioErrorStatus::server);

    // Answered again: the mark and the error go, the record stays the same.
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 2; }));
    EXPECT_EQ(designs[1], R"({"layout":"card","title":"Pump"})");
    EXPECT_TRUE(history->pendingVxcodes().value().empty());
    const auto answered = history->scan("4abcdefgh");
    ASSERT_TRUE(answered);
    EXPECT_FALSE(answered->error());
    EXPECT_EQ(answered->eventId(), failed->eventId());

    // With a stored scan a closed connection shows the stored cover only.
    closing();
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 3 && delegate->count() == 4; }));
    EXPECT_EQ(designs[2], designs[1]);
    EXPECT_TRUE(history->pendingVxcodes().value().empty());
}

// The fixture's answer for a paired code, with its files on the session.
nlohmann::json pairedAnswer(const std::string& code, const std::string& design = designMd5)
{
    const auto node = [](const std::string& file, const std::string& md5) {
        return nlohmann::json{{"node", {{"md5", md5}, {"link", {{"href", "{origin}/files/" + file}}}}}};
    };
    return {
        {"coverSources", {{{"name", "thing"}, {"kind", "web"}}}},
        {"scenario",
         {{"id", "rq:scenario:1"},
          {"name", "Default"},
          {"fallback", false},
          {"parameters",
           {{"bindings", {{{"path", "title"}, {"source", "thing.name"}}}},
            {"coverTemplate", node("cover-template.html", templateMd5)},
            {"coverDesign", node("cover-design.json", design)}}}}},
        {"quorb",
         {{"id", "rq:quorb:" + code}, {"externalId", nullptr}, {"vxcode", code},
          {"image", {{"href", "{origin}/files/quorb-4abcdefgh.png"}}}}},
        {"thing",
         {{"id", "rq:thing:1"},
          {"name", "Pump"},
          {"workspaceId", "rq:workspace:1"},
          {"image", nullptr},
          {"attributes", {{{"key", "serial"}, {"values", {{{"language", nullptr}, {"value", "S-1"}}}}}}}}},
    };
}

TEST_F(ScanRoadTest, ChangedAnswersOfAPairedCode)
{
    auto scans = service(true);
    const std::string design = R"({"layout":"card","title":"Pump"})";
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 1; }));

    // A new design digest: the stored cover, then the new one from a new file.
    peer.scenarios({{"4abcdefgh", pairedAnswer("4abcdefgh", "d2")}});
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 3; }));
    EXPECT_TRUE(std::filesystem::exists(documents() / "covers" / "design" / "d2"));
    EXPECT_TRUE(std::filesystem::exists(documents() / "covers" / "design" / designMd5));
    EXPECT_EQ(requestsTo("/files/cover-design.json"), 2u);

    // With an external id the tag's stored scan equals the next answer: after
    // the first change, one cover per scan.
    auto withExternalId = pairedAnswer("4abcdefgh", "d2");
    withExternalId["quorb"]["externalId"] = "EXT-1";
    peer.scenarios({{"4abcdefgh", withExternalId}});
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 5; }));
    EXPECT_EQ(history->scan("4abcdefgh")->quorb().externalId(), "EXT-1");
    const auto delegateCalls = delegate->count();
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delegate->count() == delegateCalls + 2 && delivered() >= 6; }));
    EXPECT_EQ(delivered(), 6u);
    EXPECT_EQ(designs.back(), design);

    // A scenario without a template: the fallback design.
    auto noTemplate = pairedAnswer("6abcdefgh");
    noTemplate["scenario"]["parameters"]["coverTemplate"] = {{"node", nullptr}};
    peer.scenarios({{"6abcdefgh", noTemplate}});
    resolve(*scans, "6abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 7; }));
    EXPECT_EQ(designs.back(), fallbackDesign("design-error"));
    EXPECT_FALSE(history->scan("6abcdefgh"));
}

// The stored scan's design is missing from the device and the fresh answer
// names a new digest at the same address: each digest gets its own file and
// both covers come.
TEST_F(ScanRoadTest, StoredAndNewDigestOfOneDesignAddress)
{
    auto scans = service();
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 1; }));
    const auto folder = documents() / "covers" / "design";
    std::filesystem::remove(folder / designMd5);

    peer.hold("/files/cover-design.json");
    peer.scenarios({{"4abcdefgh", pairedAnswer("4abcdefgh", "d2")}});
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return requestsTo("/files/cover-design.json") == 3; }));
    peer.release("/files/cover-design.json");
    ASSERT_TRUE(settled([&] { return delivered() == 3; }));
    const auto design = testing::readFile(folder / "d2");
    EXPECT_EQ(testing::readFile(folder / designMd5), design);
    EXPECT_EQ(designs[1], design);
    EXPECT_EQ(designs[2], design);

    // Back to the old digest: answered from the device.
    peer.scenarios({{"4abcdefgh", pairedAnswer("4abcdefgh")}});
    resolve(*scans, "4abcdefgh");
    ASSERT_TRUE(settled([&] { return delivered() == 5; }));
    EXPECT_EQ(requestsTo("/files/cover-design.json"), 3u);
}

TEST_F(ScanRoadTest, MissingCoverFileAndTwoTagsOfOneScenario)
{
    std::atomic<int> covered = 0;
    auto scans = service();
    // Both tags share the scenario's files; with cold caches both get covers.
    for (const char* code : {"4abcdefgh", "5abcdefgh"}) {
        scans->scan(code, true, [&](std::expected<std::shared_ptr<const ombrix::Cover>, ScenarioError> result) {
            if (result) ++covered;
        });
    }
    ASSERT_TRUE(settled([&] { return covered == 2; }));
    EXPECT_EQ(requestsTo("/files/cover-template.html"), 1u);

    // A design that answers 404: no cover, the scan ends with its error.
    const auto other = documents() / "covers" / "design";
    std::filesystem::remove_all(other);
    peer.script("/files/cover-design.json", {{"status", 404}, {"json", {{"error", "not found"}}}});
    std::atomic<int> calls = 0;
    std::optional<ScenarioError> error;
    scans->scan("5abcdefgh", false, [&](std::expected<std::shared_ptr<const ombrix::Cover>, ScenarioError> result) {
        if (!result) error = result.error();
        ++calls;
    });
    ASSERT_TRUE(settled([&] { return calls == 1; }));
    EXPECT_EQ(requestsTo("/files/cover-design.json"), 2u);
    EXPECT_EQ(delegate->count(), 3u);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ScenarioError::ScenarioErrorStatus::noCoverDesign);
}

// A cover file that cannot be had ends the scan in the app's error cover, as
// a failed scenario does, never in a loader that waits for ever; once the
// file can be had, a later scan fetches it and shows the cover.
TEST_F(ScanRoadTest, CoverFilesThatCannotBeHadEndInTheErrorCover)
{
    auto scans = service(true);
    const std::string design = R"({"layout":"card","title":"Pump"})";
    const std::string templatePath = "/files/cover-template.html";
    struct Row {
        std::string name;
        std::string code;
        // The scenario's answer, changed so the file cannot be had.
        std::function<void(nlohmann::json&)> breakAnswer;
        // What makes the platform fail the file; undone before the later scan.
        nlohmann::json script;
        bool canBeHadLater;
    };
    auto templateNode = [](nlohmann::json& answer) -> nlohmann::json& {
        return answer["scenario"]["parameters"]["coverTemplate"]["node"];
    };
    const std::vector<Row> rows = {
        {"the template answers 500", "4abcdefg1", [&](nlohmann::json& a) { templateNode(a)["md5"] = "t-500"; },
         {{"status", 500}, {"body", "failed"}}, true},
        {"the connection closes", "4abcdefg2", [&](nlohmann::json& a) { templateNode(a)["md5"] = "t-closed"; },
         {{"close", true}}, true},
        {"the template is missing", "4abcdefg3", [&](nlohmann::json& a) { templateNode(a)["md5"] = "t-404"; },
         {{"status", 404}}, true},
        {"an unreachable host", "4abcdefg4",
         [&](nlohmann::json& a) {
             templateNode(a)["md5"] = "t-unreachable";
             templateNode(a)["link"]["href"] = "http://127.0.0.1:9/files/cover-template.html";
         },
         nullptr, false},
        {"a digest the cache refuses", "4abcdefg5", [&](nlohmann::json& a) { templateNode(a)["md5"] = "../t"; }, nullptr,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With an external id the stored scan equals the next answer, so the
        // later scan delivers the stored scan's cover only.
        auto answer = pairedAnswer(row.code);
        answer["quorb"]["externalId"] = "EXT-" + row.code;
        row.breakAnswer(answer);
        peer.scenarios({{row.code, answer}});
        if (!row.script.is_null()) peer.script(templatePath, row.script);
        const std::size_t before = delivered();
        resolve(*scans, row.code);
        ASSERT_TRUE(settled([&] { return delivered() == before + 1; }));
        EXPECT_EQ(designs.back(), fallbackDesign("design-error"));
        if (!row.canBeHadLater) continue;

        // The platform answers again: the stored scan's cover is fetched anew.
        peer.script(templatePath, {{"times", 1}});
        const std::size_t requests = requestsTo(templatePath);
        resolve(*scans, row.code);
        ASSERT_TRUE(settled([&] { return delivered() == before + 2; }));
        EXPECT_EQ(designs.back(), design);
        EXPECT_EQ(requestsTo(templatePath), requests + 1);
    }
}

TEST_F(ScanRoadTest, UsersSeeTheirOwnRows)
{
    auto scans = service();
    std::atomic<int> covered = 0;
    scans->scan("4abcdefgh", true, [&](auto result) { covered += bool(result); });
    ASSERT_TRUE(settled([&] { return covered == 1; }));
    EXPECT_EQ(history->scans().value().size(), 1u);
    testing::signIn("user-b");
    EXPECT_TRUE(history->scans().value().empty());
    testing::signOut();
    EXPECT_TRUE(history->scans().value().empty());
}

} // namespace
} // namespace plexa
