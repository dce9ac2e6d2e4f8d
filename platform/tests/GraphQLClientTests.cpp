/*
 * Tests a GraphQL client whose requests pass through a chain of interceptor steps. Provider builds
 * each request's chain: a retry step, any test-supplied steps, then cache read, network fetch,
 * response-code check, JSON parsing, persisted-query handling and cache write, all sharing one
 * store and session. The fixture points a client at a local TestServer and runs the main loop
 * until the handler answers. Each test scripts the server, may inject a Step, fetches, and checks
 * the outcome or the captured request. Covered are the POST body, error kinds, retry/fail/late
 * proceed, cancellation, where a handler's captures are released, and store merges.
 */
#include "platform/dispatch/RunLoop.h"
#include "platform/graphql/GraphQLClient.h"
#include "platform/graphql/StandardInterceptors.h"
#include "platform/testing/ReleaseProbe.h"
#include "platform/testing/TestServer.h"
#include "platform/ui/View.h"
#include "platform/testing/WaitBound.h"

#include <gtest/gtest.h>

namespace platform::graphql {
namespace {

using namespace std::chrono_literals;
using Outcome = std::expected<GraphQLResult, ClientError>;

// The standard steps, with optional extra steps first.
class Provider final : public InterceptorProvider {
 public:
  // Called for every request, so each fetch gets a fresh chain. Extra steps sit after the retry
  // step and before the cache read and network fetch, so an extra step that fails stops the chain
  // before anything is sent.
  std::vector<std::shared_ptr<Interceptor>> interceptors(const OperationRequest&) override {
    // Allows 3 retries: a step that always retries runs 4 times before the outcome is
    // tooManyRetries (checked in StepsProceedFailAndRetry).
    std::vector<std::shared_ptr<Interceptor>> steps{std::make_shared<MaxRetryInterceptor>(3)};
    // Each factory is called again per request, so no Step instance is shared between fetches.
    for (const auto& make : extra) steps.push_back(make());
    steps.insert(steps.end(), {std::make_shared<CacheReadInterceptor>(store), std::make_shared<NetworkFetchInterceptor>(session),
                               std::make_shared<ResponseCodeInterceptor>(), std::make_shared<JSONResponseParsingInterceptor>(),
                               std::make_shared<AutomaticPersistedQueryInterceptor>(), std::make_shared<CacheWriteInterceptor>(store)});
    return steps;
  }

  std::vector<std::function<std::shared_ptr<Interceptor>()>> extra;
  // The same store is given to the cache steps and, in client(), to GraphQLClient, so reads,
  // writes and the client all see one set of records.
  std::shared_ptr<NormalizedStore> store = std::make_shared<NormalizedStore>();
  std::shared_ptr<SessionClient> session = std::make_shared<SessionClient>();
};

// A step that runs a function of the chain.
struct Step final : Interceptor {
  // Lets a test decide inside intercept whether the chain proceeds, retries, fails or is simply
  // dropped.
  explicit Step(std::function<void(const std::shared_ptr<RequestChain>&)> run) : run(std::move(run)) {}
  void intercept(const std::shared_ptr<RequestChain>& chain) override { run(chain); }
  std::function<void(const std::shared_ptr<RequestChain>&)> run;
};

OperationRequest operation() {
  OperationRequest request;
  request.operationName = "Thing";
  request.document = "query Thing($id: ID!) { thing(id: $id) { name } }";
  request.variables = {{"id", "1"}};
  // Data without a "thing" field is rejected, so {"data": {"other": 1}} alone yields
  // couldNotConvert, while the same data beside errors is dropped and the errors kept.
  request.validate = [](const nlohmann::json& data) -> std::expected<void, std::string> {
    if (!data.contains("thing")) return std::unexpected("missing thing");
    return {};
  };
  return request;
}

class GraphQLClientTest : public ::testing::Test {
 protected:
  GraphQLClient client() const {
    // The X-Application header given here is sent on every request; the first test reads it back
    // from the server.
    auto transport = std::make_shared<RequestChainNetworkTransport>(provider, server.url("/graphql/"),
                                                                     HTTPHeaders{{"X-Application", "app"}});
    // A new transport and client are built per call, so changes to provider->extra made between
    // fetches take effect on the next one.
    return GraphQLClient(transport, provider->store);
  }

  // Fetches and runs the main loop until the first answer.
  Outcome fetch(CachePolicy policy = CachePolicy::fetchIgnoringCacheData) {
    std::vector<Outcome> outcomes;
    client().fetch(operation(), policy, DispatchQueue::main(), [&](Outcome o) { outcomes.push_back(std::move(o)); });
    EXPECT_TRUE(platform::test::runMainUntil([&] { return !outcomes.empty(); }));
    // Draining the loop after the first answer lets a second, unwanted answer arrive and be
    // counted before the size check.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(outcomes.size(), 1u);
    // When nothing came, an error of kind couldNotConvert is returned so callers reading .error()
    // still get a value after the failed expectation is recorded.
    return outcomes.empty() ? std::unexpected(ClientError::couldNotConvert("no answer")) : outcomes.front();
  }

  TestServer server;
  std::shared_ptr<Provider> provider = std::make_shared<Provider>();
};

TEST_F(GraphQLClientTest, PostsTheOperationAndAnswersOnceOnTheGivenQueue) {
  server.answer("/graphql/", {200, {}, R"({"data": {"thing": {"name": "pump"}}})"});
  DispatchQueue queue("caller");
  std::atomic<int> calls = 0;
  std::atomic<bool> onQueue = false;
  client().fetch(operation(), CachePolicy::fetchIgnoringCacheData, queue, [&](Outcome outcome) {
    onQueue = queue.isCurrent();
    EXPECT_EQ(outcome->data, nlohmann::json({{"thing", {{"name", "pump"}}}}));
    ++calls;
  });
  ASSERT_TRUE(platform::test::runMainUntil([&] { return calls == 1; }));
  // Waiting on the caller's queue flushes any further handler call queued there before calls is
  // checked again.
  queue.sync([] {});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onQueue);

  auto request = server.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.headers.value("X-Application"), "app");
  EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
  // ordered_json keeps keys in the order they were sent, so the dump also checks that query,
  // operationName and variables come in that order.
  auto body = nlohmann::ordered_json::parse(request.body);
  EXPECT_EQ(body.dump(), R"({"query":"query Thing($id: ID!) { thing(id: $id) { name } }","operationName":"Thing","variables":{"id":"1"}})");
}

TEST_F(GraphQLClientTest, FailuresCarryWhatTheCallerNeeds) {
  server.answer("/graphql/", {502, {}, "gateway"});
  auto refused = fetch();
  ASSERT_EQ(refused.error().kind, ClientError::Kind::responseCode);
  EXPECT_EQ(refused.error().response->statusCode, 502);
  EXPECT_EQ(refused.error().response->body, "gateway");

  // Empty, an array, non-JSON, data failing validate, and errors that are an object rather than an
  // array: each must be refused as not convertible.
  const std::vector<std::string> notAnswers = {"", "[]", "not json", R"({"data": {"other": 1}})", R"({"errors": {}})"};
  for (const auto& body : notAnswers) {
    server.answer("/graphql/", {200, {}, body});
    EXPECT_EQ(fetch().error().kind, ClientError::Kind::couldNotConvert) << body;
  }

  // With errors, data that does not fit is dropped; the errors are kept.
  server.answer("/graphql/", {200, {}, R"({"data": {"other": 1}, "errors": [{"message": "m", "extensions": {"type": "t"}}]})"});
  auto withErrors = fetch();
  ASSERT_TRUE(withErrors);
  EXPECT_FALSE(withErrors->data);
  ASSERT_EQ(withErrors->errors->size(), 1u);
  EXPECT_EQ(withErrors->errors->front().message, "m");
  EXPECT_EQ(withErrors->errors->front().extensions, nlohmann::json({{"type", "t"}}));

  // Nothing listens on port 1, so the connection is refused and the error carries
  // cannotConnectToHost.
  auto closed = std::make_shared<RequestChainNetworkTransport>(provider, "http://127.0.0.1:1/graphql/");
  std::optional<Outcome> outcome;
  GraphQLClient(closed, provider->store).fetch(operation(), CachePolicy::fetchIgnoringCacheData, DispatchQueue::main(),
                                               [&](Outcome o) { outcome = std::move(o); });
  ASSERT_TRUE(platform::test::runMainUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome->error().kind, ClientError::Kind::network);
  EXPECT_EQ(outcome->error().underlying.code, URLErrorCode::cannotConnectToHost);
}

TEST_F(GraphQLClientTest, StepsProceedFailAndRetry) {
  server.answer("/graphql/", {200, {}, R"({"data": {"thing": {"name": "pump"}}})"});
  int runs = 0;
  provider->extra = {[&] {
    return std::make_shared<Step>([&](const std::shared_ptr<RequestChain>& chain) {
      ++runs;
      // Retrying on every run restarts the chain each time until the retry step's limit of 3 is
      // passed.
      chain->retry();
    });
  }};
  EXPECT_EQ(fetch().error().kind, ClientError::Kind::tooManyRetries);
  EXPECT_EQ(runs, 4);  // the first run and 3 retries

  provider->extra = {[] {
    return std::make_shared<Step>([](const std::shared_ptr<RequestChain>& chain) {
      chain->fail(ClientError::withCustom(std::string("refused")));
    });
  }};
  auto failed = fetch();
  ASSERT_EQ(failed.error().kind, ClientError::Kind::custom);
  EXPECT_EQ(std::any_cast<std::string>(failed.error().custom), "refused");
  // The failing step comes before the network step, so no request reaches the server.
  EXPECT_EQ(server.requestCount(), 0u);

  // A step may continue later, from another thread.
  DispatchQueue later("later");
  provider->extra = {[&] {
    return std::make_shared<Step>([&](const std::shared_ptr<RequestChain>& chain) {
      // The chain is captured by shared_ptr so it outlives intercept's return; the header set
      // there is sent because proceed runs after it.
      later.async([chain] {
        chain->request().headers.set("Authorization", "Bearer t");
        chain->proceed();
      });
    });
  }};
  ASSERT_TRUE(fetch());
  EXPECT_EQ(server.requests().at(0).headers.value("Authorization"), "Bearer t");
}

TEST_F(GraphQLClientTest, CancelledRequestCallsNothing) {
  // The answer is held back long enough that the cancel below always comes first.
  server.answer("/graphql/", {200, {}, R"({"data": {"thing": {"name": "pump"}}})", platform::test::kStuckBound});
  bool called = false;
  auto request = client().fetch(operation(), CachePolicy::fetchIgnoringCacheData, DispatchQueue::main(),
                                [&](Outcome) { called = true; });
  request->cancel();
  // 100ms on the main loop gives a wrongly delivered answer time to call the handler.
  RunLoop::main().runFor(100ms);
  EXPECT_FALSE(called);
}

// A screen's overlay that records the thread it is destroyed on.
struct Overlay final : View {
  testing::ReleaseProbe probe;
};

// What a handler holds (here the last reference to an overlay whose screen is
// gone) is released on the handler's queue, whichever thread lets the
// request go last: here, once everything else let it go, its handle goes on
// another thread, after an answer, a failure, a cancel, or steps that
// dropped it.
TEST_F(GraphQLClientTest, WhatTheHandlerHoldsIsReleasedOnItsQueue) {
  enum class End { answered, failed, cancelled, dropped };
  struct Case {
    const char* name;
    End end;
    ScriptedAnswer answer;
  };
  const Case cases[] = {
      {"answered", End::answered, {200, {}, R"({"data": {"thing": {"name": "pump"}}})"}},
      {"failed", End::failed, {500, {}, "down"}},
      {"cancelled", End::cancelled, {200, {}, R"({"data": {"thing": {"name": "pump"}}})", platform::test::kStuckBound}},
      {"dropped by its steps", End::dropped, {}},
  };
  DispatchQueue elsewhere("test.graphql.last-owner");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer("/graphql/", c.answer);
    provider->extra.clear();
    // This step neither proceeds, retries nor fails, so the chain ends only by being released, and
    // the handler is never called.
    if (c.end == End::dropped) provider->extra = {[] { return std::make_shared<Step>([](const std::shared_ptr<RequestChain>&) {}); }};
    auto screen = std::make_shared<View>();
    auto overlay = std::make_shared<Overlay>();
    const auto record = overlay->probe.record();
    screen->addSubview(overlay);
    bool called = false;
    auto request = client().fetch(operation(), CachePolicy::fetchIgnoringCacheData, DispatchQueue::main(),
                                  [&called, overlay = std::move(overlay)](Outcome) { called = true; });
    screen.reset();
    if (c.end == End::cancelled) request->cancel();
    const std::weak_ptr<Cancellable> weak = request;
    // Waits until the client has let the request go, leaving this local handle as its only owner.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return weak.use_count() == 1; }));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(called, c.end == End::answered || c.end == End::failed);
    EXPECT_EQ(record->released, 0) << "the handler holds the overlay";
    // The last handle is released on another thread; the overlay must still be destroyed on the
    // main queue, which the run loop below must serve.
    elsewhere.async([request = std::move(request)]() mutable { request.reset(); });
    elsewhere.sync([] {});
    ASSERT_TRUE(platform::test::runMainUntil([&] { return record->released == 1; }));
    EXPECT_EQ(record->releasedOffMain, 0);
  }
}

TEST(NormalizedStoreTest, MergesFieldByField) {
  NormalizedStore store;
  // Merging into an existing record replaces only the given fields: b goes from 2 to 3 while a
  // stays 1, and a new key adds a new record.
  store.merge({{"QUERY_ROOT", {{"a", 1}, {"b", 2}}}});
  store.merge({{"QUERY_ROOT", {{"b", 3}}}, {"QUERY_ROOT.c", {{"x", true}}}});
  EXPECT_EQ(store.record("QUERY_ROOT"), nlohmann::json({{"a", 1}, {"b", 3}}));
  EXPECT_EQ(store.record("QUERY_ROOT.c"), nlohmann::json({{"x", true}}));
  // An unknown key gives nullopt, the same as every key after clear().
  EXPECT_EQ(store.record("MUTATION_ROOT"), std::nullopt);
  store.clear();
  EXPECT_EQ(store.record("QUERY_ROOT"), std::nullopt);
}

}  // namespace
}  // namespace platform::graphql
