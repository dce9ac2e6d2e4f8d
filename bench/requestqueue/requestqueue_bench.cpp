// Storing requests through the queue (one transaction each, as callers do)
// and replaying stored requests against a loopback server.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "LoopbackServer.h"
#include "TestHome.h"
#include "platform/dispatch/RunLoop.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/Dossel.h"
#include "requestqueue/SystemLog.h"

namespace {

using namespace dossel;

// Headers and body are fixed, so every stored request has the same size and the per-request byte
// counts can be compared.
std::shared_ptr<Request> eventRequest(const std::string& url) {
  auto request = Request::make(url, RequestMethod::post);
  request->setHeaders(Headers{{"Content-Type", "application/json"}, {"Date", "Mon, 14 Dec 2026 05:38:50 GMT"}});
  const std::string body =
      R"({"type":"scan","date":"2026-12-14T05:38:50.000+00:00","vxcode":"ABCDEFGHI","device":{"model":"x86_64"}})";
  request->setBody(Data(body.begin(), body.end()));
  return request;
}

void storeAll(Dossel& queue, const std::string& url, int count) {
  for (int i = 0; i < count; ++i) queue.request("bench", *eventRequest(url), Strategy::manually, {200});
}

// This spins the main run loop until the synchronization queue has no operations, or for at most
// ten minutes; requests left after a timeout are reported later as an error.
void waitForPasses(Dossel& queue) {
  platform::RunLoop::main().runUntil([&] { return queue.synchronizationOnperationQueue().operationCount() == 0; },
                                     std::chrono::minutes(10));
}

// Each iteration stores one request; 10,000 in all.
void BM_StoreRequest(benchmark::State& state) {
  // A no-op log handler keeps logging out of the timing; passing nullptr at the end clears it.
  setSystemLogHandler([](std::string_view) {});
  test::TestHome home;
  auto queue = Dossel::make(CoreData::open(home.database()), nullptr);
  // The request is built once outside the loop, so each iteration times only the storing call.
  auto request = eventRequest("http://127.0.0.1:9/api/event-collector/v1/event");
  for (auto _ : state) {
    queue->request("bench", *request, Strategy::manually, {200});
  }
  state.SetItemsProcessed(state.iterations());
  // The pending count after all iterations should equal the number of iterations.
  state.counters["stored"] = queue->requestsPending(std::nullopt);
  // The database file and its write-ahead log, before any checkpoint folds
  // the log in.
  const auto databaseBytes = static_cast<double>(std::filesystem::file_size(home.database()));
  // The error_code overload keeps a missing -wal file from throwing; when it is set, the log size
  // is reported as 0.
  std::error_code noLog;
  const auto walBytes = static_cast<double>(std::filesystem::file_size(home.database().string() + "-wal", noLog));
  state.counters["db_bytes"] = databaseBytes;
  state.counters["wal_bytes"] = noLog ? 0.0 : walBytes;
  // For example, 10,000 requests in a 40,000,000-byte file give 4,000 bytes per request.
  state.counters["db_bytes_per_request"] = databaseBytes / static_cast<double>(state.iterations());
  setSystemLogHandler(nullptr);
}
BENCHMARK(BM_StoreRequest)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// Each iteration replays 1,000 stored requests; time per request is the
// iteration time divided by 1,000 ("per_request").
void BM_Replay1000(benchmark::State& state) {
  setSystemLogHandler([](std::string_view) {});
  test::LoopbackServer server;
  for (auto _ : state) {
    // A fresh home and queue are filled with 1,000 requests while timing is paused, so only the
    // launch and the wait count.
    state.PauseTiming();
    test::TestHome home;
    auto queue = Dossel::make(CoreData::open(home.database()), nullptr);
    storeAll(*queue, server.url("/api/event-collector/v1/event"), 1000);
    state.ResumeTiming();

    queue->launchAllPersistedRequests();
    waitForPasses(*queue);

    state.PauseTiming();
    // Requests still pending mean the wait timed out or a replay failed, so the iteration's figure
    // would be wrong.
    if (queue->requestsPending(std::nullopt) != 0) state.SkipWithError("requests left after the replay");
    queue.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["per_request"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  setSystemLogHandler(nullptr);
}
// Real time is used because the replay runs through the run loop and the server, not only on the
// benchmark thread's CPU.
BENCHMARK(BM_Replay1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
