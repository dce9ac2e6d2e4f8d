/*
 * Tests the download services against an HTTP server that runs on its own thread on loopback.
 * SetUp registers the routes and starts the listener. Each test points a DownloadService or a
 * plain HTTPClientFileDownloadService at those routes and runs the main queue until the completion
 * callback fires. Every handler records its request under the shared mutex, so tests can read
 * headers and count requests. The slow and announced handlers block on the condition variable
 * until the release flag is set, and TearDown always sets it before stopping the server.
 */
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dispatch/RunLoop.h"
#include "platform/testing/ServiceRequestBoundsScope.h"
#include "platform/testing/TestServer.h"
#include "services/auth/AuthStatus.h"
#include "services/common/DownloadService.h"
#include "services/common/Log.h"
#include "services/common/HTTPClientFileDownloadService.h"
#include "services/common/Network.h"
#include "services/common/SignedInUser.h"
#include "services/common/tests/TestHome.h"
#include "platform/testing/WaitBound.h"

namespace plexa {
namespace {

using namespace std::chrono_literals;
using Outcome = std::expected<std::filesystem::path, StoreError>;

// Sent as Last-Modified by /file. The revalidation test expects this exact text back as
// If-Modified-Since and from httpDate of the stored file's time, so it must round-trip with its
// two-digit day.
constexpr const char* kLastModified = "Tue, 03 Mar 2020 10:04:05 GMT";
// The download cap while a test shortens it.
constexpr std::size_t kShortCap = std::size_t{1} << 20;

// A file server on loopback: "/file" answers 304 to "If-Modified-Since",
// "/plain" has no "Last-Modified", "/status/N" answers N, and "/slow" sends
// its body only once released. Past kShortCap: "/endless" streams (64 times
// the cap at most), "/bomb" is a small gzip body that inflates to 64 times
// the cap, and "/announced" sends a length of twice the cap and holds its
// body back until released.
class DownloadServiceTest : public testing::TestHome {
protected:
    // Routes are registered before binding because the listener thread reads them once
    // listen_after_bind starts. Each handler calls record first, so the index in requests follows
    // arrival order.
    void SetUp() override
    {
        TestHome::SetUp();
        server.Get("/file", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Any conditional request gets an empty 304, whatever date it carries, so a second
            // fetch of /file always takes the not-modified path.
            if (request.has_header("If-Modified-Since")) {
                response.status = 304;
                return;
            }
            response.set_header("Last-Modified", kLastModified);
            response.set_content("<p>cover</p>", "text/html");
        });
        server.Get("/plain", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("plain", "text/plain");
        });
        server.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // The captured digits become the status, e.g. /status/404 answers 404, with a body the
            // services must not store.
            response.status = std::stoi(request.matches[1]);
            response.set_content("error page", "text/html");
        });
        server.Get("/slow", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Offset 0 writes "first" (5 bytes) at once, so the client reports progress. The next
            // call blocks until release and then ends the body, which makes the whole body
            // "firstrest".
            response.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) return sink.write("first", 5);
                std::unique_lock lock(mutex);
                // The five-second bound ends the stall even when no test releases it.
                released.wait_for(lock, 5s, [this] { return release; });
                sink.write("rest", 4);
                sink.done();
                return true;
            });
        });
        server.Get("/endless", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // A 64 KiB block, built once and shared across calls.
                static const std::string block(std::size_t{64} << 10, 'x');
                // Stops at 64 × kShortCap, i.e. after 1024 blocks, so the stream ends even if a
                // client never stops reading.
                if (offset >= 64 * kShortCap) {
                    sink.done();
                    return true;
                }
                return sink.write(block.data(), block.size());
            });
        });
        server.Get("/bomb", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Static, so the body is built once and reused by both services' runs.
            static const std::string bomb = platform::gzipped("", 64 * kShortCap);
            response.set_header("Content-Encoding", "gzip");
            response.set_content(bomb, "application/octet-stream");
        });
        server.Get("/announced", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // The length 2 × kShortCap goes out in the headers before the provider runs. Each call
            // then sends at most 64 KiB and never more than the length asked for.
            response.set_content_provider(2 * kShortCap, "application/octet-stream",
                                          [this](size_t, size_t length, httplib::DataSink& sink) {
                                              std::unique_lock lock(mutex);
                                              // The 30-second wait keeps the body back, so a
                                              // client can only refuse this answer from its
                                              // announced length.
                                              released.wait_for(lock, 30s, [this] { return release; });
                                              const std::string block(std::min<size_t>(length, std::size_t{64} << 10), 'x');
                                              return sink.write(block.data(), block.size());
                                          });
        });
        // Each connection serves a single request, so every download arrives on a connection of
        // its own.
        server.set_keep_alive_max_count(1);
        // Picks a free port. url() builds every address from it, so it must be set before any test
        // runs.
        port = server.bind_to_any_port("127.0.0.1");
        listener = std::thread([this] { server.listen_after_bind(); });
    }
    // Release is set under the lock and then notified before stop(). This way a handler still
    // blocked in /slow or /announced wakes and returns instead of holding join() for up to 30
    // seconds.
    void TearDown() override
    {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        server.stop();
        listener.join();
        TestHome::TearDown();
    }

    // Called from server threads, so the mutex keeps concurrent handlers from racing on requests.
    void record(const httplib::Request& request)
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
    }
    // The host can vary while the port stays the same, which lets the authorization test reach one
    // server under several names.
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const
    {
        return "http://" + host + ":" + std::to_string(port) + path;
    }

    // Runs the main queue until the completion has been called.
    Outcome run(const std::string& path, const std::filesystem::path& destination) { return run(*service, url(path), destination); }
    // Passes no progress callback. If the wait gives up, the EXPECT fails, and an invalidLink
    // error is returned so that the caller's assertions fail rather than read an empty optional.
    static Outcome run(FileDownloadService& with, const std::string& url, const std::filesystem::path& destination)
    {
        std::optional<Outcome> outcome;
        with.download(url, destination, nullptr, [&](Outcome result) { outcome = std::move(result); });
        EXPECT_TRUE(platform::test::runMainUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(std::unexpected(StoreError::invalidLink("no answer")));
    }

    // Gives an empty string when the file is missing.
    static std::string read(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Converts the file clock to system_clock with its duration, so the result compares with
    // system_clock::now() and goes through httpDate.
    static std::chrono::system_clock::time_point modified(const std::filesystem::path& path)
    {
        return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path)));
    }

    httplib::Server server;
    std::thread listener;
    int port = 0;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Appended by record() from server threads. Tests read it only after their completion has
    // fired.
    std::vector<httplib::Request> requests;
    // Built with no Network. The authorization test makes its own services with one.
    std::shared_ptr<DownloadService> service = DownloadService::init(nullptr);
    std::shared_ptr<HTTPClientFileDownloadService> plain = std::make_shared<HTTPClientFileDownloadService>();
};

TEST(HTTPDateTest, WrittenWithTwoDigitDaysAndReadInBothForms)
{
    // Built from whole days plus a time of day. httpDate must write it back as exactly
    // kLastModified.
    const auto date = std::chrono::sys_days(std::chrono::year(2020) / 3 / 3) + 10h + 4min + 5s;
    EXPECT_EQ(httpDate(date), kLastModified);
    EXPECT_EQ(parseHTTPDate(kLastModified), date);
    // A one-digit day must parse to the same instant as the two-digit form.
    EXPECT_EQ(parseHTTPDate("Tue, 3 Mar 2020 10:04:05 GMT"), date);
    // The last second a file's time can be read back at (a time point holds
    // one more).
    EXPECT_EQ(parseHTTPDate("Fri, 11 Apr 2262 23:47:15 GMT"),
              std::chrono::sys_days(std::chrono::year(2262) / 4 / 11) + 23h + 47min + 15s);
    // The first second a file's time holds (nanoseconds around 2174).
    EXPECT_EQ(parseHTTPDate("Thu, 22 Sep 1881 00:12:44 GMT"),
              std::chrono::sys_days(std::chrono::year(1881) / 9 / 22) + 12min + 44s);
    // Past the range of a time point or of a file's time, or with a field out
    // of range, a date is none, not one wrapped around.
    for (const char* bad : {"", "Tue, 3 Mar 2020", "Tue, 31 Feb 2020 10:04:05 GMT", "Tue, 3 Foo 2020 10:04:05 GMT",
                            "Tue, 3 Mar 2020 10:04:05 GMT trailing", "Tue 3 Mar 2020 10:04:05 GMT",
                            "Fri, 11 Apr 2262 23:47:16 GMT", "Fri, 11 Apr 2262 23:47:17 GMT",
                            "Wed, 01 Jan 2700 00:00:00 GMT", "Sat, 01 Jan 1600 00:00:00 GMT",
                            "Mon, 01 Jan 1800 00:00:00 GMT", "Thu, 22 Sep 1881 00:12:43 GMT", "Tue, 03 Mar 67556 10:04:05 GMT",
                            "Tue, 03 Mar 4294969316 10:04:05 GMT", "Tue, 03 Mar -2020 10:04:05 GMT", "Tue, 259 Mar 2020 10:04:05 GMT",
                            "Tue, 4294967299 Mar 2020 10:04:05 GMT", "Tue, 00 Mar 2020 10:04:05 GMT", "Tue, 03 Mar 2020 24:00:00 GMT",
                            "Tue, 03 Mar 2020 10:60:05 GMT", "Tue, 03 Mar 2020 10:04:61 GMT", "Tue, 03 Mar 2020 10:04:4294967301 GMT",
                            "Tue, 03 Mar 2020 4294967306:04:05 GMT"})
        EXPECT_FALSE(parseHTTPDate(bad)) << bad;
}

TEST_F(DownloadServiceTest, StoresThenRevalidatesWithoutTouchingTheFile)
{
    // Nested folders that do not exist yet, so storing must create them.
    const auto destination = home / "covers" / "new" / "abc.html";
    auto first = run("/file", destination);
    ASSERT_TRUE(first) << first.error().description();
    EXPECT_EQ(*first, destination);
    EXPECT_EQ(read(destination), "<p>cover</p>");
    // Compared through httpDate, so only whole seconds must match the header.
    EXPECT_EQ(httpDate(modified(destination)), kLastModified);
    EXPECT_FALSE(requests.at(0).has_header("If-Modified-Since"));
    // A finished transfer must no longer be listed once its completion has run.
    EXPECT_TRUE(service->activeDownloads().empty());

    // The second fetch sends the stored date and gets 304. It must report notModified and leave
    // both the contents and the time as they were.
    auto second = run("/file", destination);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), StoreError::Kind::notModified);
    EXPECT_EQ(requests.at(1).get_header_value("If-Modified-Since"), kLastModified);
    EXPECT_EQ(read(destination), "<p>cover</p>");
    EXPECT_EQ(httpDate(modified(destination)), kLastModified);
}

// Runs with both services. A 403 maps to a server error like a 500, and only a 404 becomes
// resourceNotFound, whose text is the destination's file name.
TEST_F(DownloadServiceTest, ErrorStatusesNeverReplaceTheFile)
{
    struct Case {
        int status;
        StoreError::Kind kind;
    };
    for (FileDownloadService* with : std::initializer_list<FileDownloadService*>{service.get(), plain.get()}) {
        for (const auto& c : std::vector<Case>{{404, StoreError::Kind::resourceNotFound}, {500, StoreError::Kind::server},
                                               {403, StoreError::Kind::server}}) {
            SCOPED_TRACE(std::to_string(c.status) + (with == plain.get() ? " plain" : ""));
            const auto destination = home / "abc.html";
            // Writes "kept" first, so the test can see that a failed status leaves an existing
            // file untouched.
            std::ofstream(destination) << "kept";
            auto outcome = run(*with, url("/status/" + std::to_string(c.status)), destination);
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().kind(), c.kind);
            if (c.kind == StoreError::Kind::resourceNotFound) {
                EXPECT_EQ(outcome.error().text(), "abc.html");
            } else {
                EXPECT_EQ(outcome.error().serverError()->status(), ServerError::ServerErrorStatus::unknown);
            }
            EXPECT_EQ(read(destination), "kept");
            EXPECT_TRUE(service->activeDownloads().empty());
        }
    }
}

// The plain service stores twice, and neither request carries If-Modified-Since. It then cancels a
// transfer halfway.
TEST_F(DownloadServiceTest, PlainServiceStoresWithoutRevalidatingAndCancels)
{
    const auto destination = home / "covers" / "abc.html";
    for (int round = 0; round < 2; ++round) {
        auto stored = run(*plain, url("/file"), destination);
        ASSERT_TRUE(stored) << stored.error().description();
        EXPECT_EQ(*stored, destination);
        EXPECT_EQ(read(destination), "<p>cover</p>");
        // Each round makes exactly one request, so the round number indexes its request.
        EXPECT_FALSE(requests.at(static_cast<std::size_t>(round)).has_header("If-Modified-Since"));
    }

    std::optional<Outcome> cancelled;
    double fraction = -1;
    auto cancellable = plain->download(url("/slow"), home / "slow.txt", [&](double done, std::int64_t) { fraction = done; },
                                       [&](Outcome result) { cancelled = std::move(result); });
    // Waiting for the first progress call means "first" has arrived and the handler is blocked in
    // mid-body.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return fraction >= 0; }));
    EXPECT_EQ(fraction, 0.0);  // a chunked answer announces no size
    cancellable->cancel();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return cancelled.has_value(); }));
    ASSERT_FALSE(*cancelled);
    // A cancel mid-body surfaces as a server-kind error, and nothing is left at the destination.
    EXPECT_EQ(cancelled->error().kind(), StoreError::Kind::server);
    EXPECT_FALSE(std::filesystem::exists(home / "slow.txt"));
}

// Bodies over the download cap, shortened here through the request bounds:
// one without end, a gzip body that inflates past the cap, and one whose
// announced length is over it, refused before a byte is written (its server
// holds the body back past the wait for an answer). Each ends as a server
// error saying the answer is too large, keeps the file already there, and
// leaves no partial file beside it.
TEST_F(DownloadServiceTest, BodiesOverTheCapEndWithNoPartialFile)
{
    // The scope puts the previous bounds back when the test ends, so the lowered cap reaches no
    // other test.
    platform::ServiceRequestBounds bounds = platform::serviceRequestBounds();
    bounds.maximumDownloadSize = kShortCap;
    const platform::test::ServiceRequestBoundsScope restore(bounds);
    for (FileDownloadService* with : std::initializer_list<FileDownloadService*>{service.get(), plain.get()}) {
        // Each path gets its own folder, so the directory listing below sees only that run's
        // files.
        for (const std::string path : {"/endless", "/bomb", "/announced"}) {
            const std::string name = path.substr(1) + (with == plain.get() ? " plain" : "");
            SCOPED_TRACE(name);
            const auto folder = home / "Documents" / name;
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "f.bin") << "kept";
            const auto outcome = run(*with, url(path), folder / "f.bin");
            // EXPECT rather than ASSERT, so every path and service gets reported even after one
            // fails.
            EXPECT_FALSE(outcome) << "stored";
            if (!outcome) {
                EXPECT_TRUE(outcome.error().serverError()) << outcome.error().description();
                EXPECT_NE(outcome.error().description().find("too large"), std::string::npos) << outcome.error().description();
                if (outcome.error().serverError()) {
                    EXPECT_EQ(outcome.error().serverError()->status(), ServerError::ServerErrorStatus::unknown);
                }
            }
            EXPECT_TRUE(read(folder / "f.bin") == "kept") << "replaced";
            std::vector<std::string> names;
            // Lists the folder to prove no temporary file was left beside the kept one.
            for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
            EXPECT_EQ(names, std::vector<std::string>{"f.bin"});
        }
    }
}

TEST_F(DownloadServiceTest, AuthorizationGoesOnlyToThePlatformsOwnHosts)
{
    // Clears any cached auth state, so AuthStatus::init starts from nothing.
    detail::forgetCurrentAuthStatus();
    setSignedInUserLookup([] { return SignedInUser{"halvane"}; });
    AuthStatus::init("secret-token", 300, std::string("refresh"), 1800);
    // The network address uses the name returned by the lookup above.
    auto network = Network::make("http://%@localhost:" + std::to_string(port) + "/", "halvane");

    struct Case {
        std::shared_ptr<FileDownloadService> with;
        std::string host;
        std::optional<std::string> authorization;
    };
    // The hosts that match the network's address, bare or with the user's name as a subdomain,
    // expect the bearer token. The numeric loopback host and the plain service expect no
    // Authorization header.
    const std::vector<Case> cases = {
        {DownloadService::init(network), "localhost", "Bearer secret-token"},
        {DownloadService::init(network), "halvane.localhost", "Bearer secret-token"},
        {DownloadService::init(network), "127.0.0.1", std::nullopt},
        {plain, "localhost", std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].host + (i == 3 ? " plain" : ""));
        ASSERT_TRUE(run(*cases[i].with, url("/plain", cases[i].host), home / ("file" + std::to_string(i))));
        // Each case makes one request, so case i matches requests[i].
        const auto& sent = requests.at(i);
        EXPECT_EQ(sent.has_header("Authorization") ? std::optional(sent.get_header_value("Authorization")) : std::nullopt,
                  cases[i].authorization);
    }
    // Restores the global lookup and auth state, so later tests start signed out.
    setSignedInUserLookup(nullptr);
    AuthStatus::resetAuthState();
}

TEST_F(DownloadServiceTest, NoLastModifiedLeavesTheDateOfTheMove)
{
    const auto destination = home / "plain.txt";
    // A minute of slack allows for clock skew between the file system and the system clock.
    const auto before = std::chrono::system_clock::now() - 1min;
    ASSERT_TRUE(run("/plain", destination));
    EXPECT_GT(modified(destination), before);
}

TEST_F(DownloadServiceTest, ACallFromAnotherThreadIsHandledOnTheMainQueue)
{
    std::optional<Outcome> outcome;
    // The call is made and returns on another thread before the main queue has run.
    std::thread([&] {
        service->download(url("/plain"), home / "plain.txt", nullptr, [&](Outcome result) { outcome = std::move(result); });
    }).join();
    // Nothing is listed yet, because the request is handled on the main queue, which only runs
    // under runMainUntil below.
    EXPECT_TRUE(service->activeDownloads().empty());
    ASSERT_TRUE(platform::test::runMainUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
}

// Calls for one address share a transfer only when they store at the same
// place; every caller hears once, with its own destination. A caller that
// cancels hears "cancelled" alone: the others sharing its transfer go on.
TEST_F(DownloadServiceTest, OneTransferPerAddressAndDestination)
{
    struct Call {
        std::string name;
        std::filesystem::path destination;
        bool cancels;
    };
    const std::vector<Call> calls = {
        {"first", home / "first.txt", false},
        {"again", home / "first.txt", false},
        {"cancelled", home / "first.txt", true},
        {"other", home / "other" / "second.txt", false},
    };
    std::map<std::string, std::vector<Outcome>> heard;
    bool progressed = false;
    std::vector<std::shared_ptr<Cancellable>> cancellables;
    // Runs the queue after each call, so each call is registered before the next one joins or
    // starts a transfer.
    for (const auto& call : calls) {
        cancellables.push_back(service->download(url("/slow"), call.destination, [&](double, std::int64_t) { progressed = true; },
                                                 [&heard, name = call.name](Outcome result) { heard[name].push_back(result); }));
        platform::RunLoop::main().runUntilIdle();
    }
    // Progress means "first" arrived on the shared transfer while its handler is blocked.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return progressed; }));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Only the call marked to cancel does so, and its transfer is shared with two others.
        if (calls[i].cancels) cancellables[i]->cancel();
    }
    // The cancelled caller must hear back while the body is still held, before release.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return heard.contains("cancelled"); }));
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // Releasing lets both transfers finish with "firstrest".
    ASSERT_TRUE(platform::test::runMainUntil([&] { return heard.size() == calls.size(); }));
    // Flushes any further completion, so a caller told twice fails the size check below.
    platform::RunLoop::main().runUntilIdle();
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        ASSERT_EQ(heard[call.name].size(), 1u);
        const auto& outcome = heard[call.name][0];
        if (call.cancels) {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().kind(), StoreError::Kind::server);
            continue;
        }
        ASSERT_TRUE(outcome) << outcome.error().description();
        EXPECT_EQ(*outcome, call.destination);
        EXPECT_EQ(read(call.destination), "firstrest");
    }
    // The three calls for first.txt share one transfer and other/second.txt has its own, which
    // makes two requests.
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_TRUE(service->activeDownloads().empty());
}

TEST_F(DownloadServiceTest, AFileThatCannotBePlacedIsForgotten)
{
    std::vector<std::string> lines;
    // A fresh default config that writes to file, with a sink that keeps error lines, so the test
    // can find the copy failure message.
    LogConfig::setDefault(std::make_shared<LogConfig>());
    LogConfig::default_()->setWriteToFile(true);
    setSystemLogSink([&](LogLevel level, std::string_view line) {
        if (level == LogLevel::error) lines.emplace_back(line);
    });
    // A folder that is not empty stands where the file should go.
    const auto blocked = home / "blocked";
    // The folder holds a child, so it cannot be replaced by the downloaded file.
    std::filesystem::create_directories(blocked / "inside");
    const auto failed = run("/plain", blocked);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().serverError()->status(), ServerError::ServerErrorStatus::unknown);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
        return line.find("Could not copy file to disk: ") != std::string::npos;
    }));
    // The failed transfer must be dropped, so the next call for the same address is not joined to
    // it.
    EXPECT_TRUE(service->activeDownloads().empty());

    // The next call for the address goes to its own destination.
    const auto placed = home / "placed.txt";
    const auto second = run("/plain", placed);
    ASSERT_TRUE(second) << second.error().description();
    EXPECT_EQ(*second, placed);
    EXPECT_EQ(read(placed), "plain");
    // Restores the global logging so later tests log normally.
    setSystemLogSink(nullptr);
    LogConfig::setDefault(nullptr);
}

TEST_F(DownloadServiceTest, CancelBeforeTheTransferDoesNothingAndDuringItFails)
{
    std::optional<Outcome> early;
    // Cancels as soon as download returns, before any transfer starts. The test expects this
    // cancel to be ignored and the file to be stored.
    service->download(url("/plain"), home / "early.txt", nullptr, [&](Outcome result) { early = std::move(result); })->cancel();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return early.has_value(); }));
    EXPECT_TRUE(*early);

    std::optional<Outcome> late;
    bool progressed = false;
    auto cancellable = service->download(url("/slow"), home / "late.txt", [&](double, std::int64_t) { progressed = true; },
                                         [&](Outcome result) { late = std::move(result); });
    // Waits for mid-body progress, so this cancel hits a running transfer.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return progressed; }));
    cancellable->cancel();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return late.has_value(); }));
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->error().kind(), StoreError::Kind::server);
    EXPECT_FALSE(std::filesystem::exists(home / "late.txt"));
    // A retry of the address to another place stores there.
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    auto retried = run("/slow", home / "elsewhere.txt");
    ASSERT_TRUE(retried);
    EXPECT_EQ(*retried, home / "elsewhere.txt");
    EXPECT_EQ(read(home / "elsewhere.txt"), "firstrest");
    // The retry stores only at its own destination, so the cancelled path stays absent.
    EXPECT_FALSE(std::filesystem::exists(home / "late.txt"));
}

} // namespace
} // namespace plexa
