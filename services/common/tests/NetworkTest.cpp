/*
 * Tests the Network layer end to end, together with its error mapping: how HTTP statuses,
 * transport codes and GraphQL results turn into ServerError statuses, how a client is chosen per
 * service and tenant, and which requests reach the loopback platform or a local TestServer. Most
 * tests run on NetworkFixture. They script answers or fixtures on the peer, call fetch, perform,
 * post, get or download, run the main loop until a completion fills an optional, then read
 * peer.requests() to check the host, headers and body. Others cover cache policies across session
 * ends, where the bearer token goes, where completions are released, that a mutation is sent only
 * once, and the bounds on an answer's size, pace, idle time and nesting depth.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/net/AnswerJSON.h"
#include "platform/net/ServiceRequestBounds.h"
#include "platform/testing/ReleaseProbe.h"
#include "platform/testing/ServiceRequestBoundsScope.h"
#include "platform/testing/TestServer.h"
#include "services/api/InstallationAPI.h"
#include "services/auth/TokenMessages.h"
#include "services/common/ApplicationIdentifier.h"
#include "services/common/DownloadService.h"
#include "services/common/HTTPClientFileDownloadService.h"
#include "platform/graphql/StandardInterceptors.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/common/tests/ReadFile.h"

namespace plexa {
namespace {

using GraphQLCachePolicy = platform::graphql::CachePolicy;
using platform::graphql::ClientError;
using platform::graphql::GraphQLError;
using platform::graphql::GraphQLResult;
using Status = ServerError::ServerErrorStatus;
using Query = GetInstallationByDeviceAndAppQuery;
using testing::readFile;
using testing::runMainUntil;

using testing::kInstallation;

TEST(NetworkErrorMappingTest, StatusTable)
{
    // statusError gives nothing for codes outside 400–599: 600 and the 1xx–3xx rows all yield
    // none. 401, 403 and 404 have their own statuses, every other 4xx is badRequest, and 500–599
    // is internalServerError.
    const std::vector<std::pair<int, std::optional<Status>>> table = {
        {200, std::nullopt}, {201, std::nullopt}, {302, std::nullopt}, {101, std::nullopt}, {600, std::nullopt},
        {401, Status::unauthorized}, {403, Status::forbidden}, {404, Status::notFound}, {400, Status::badRequest},
        {402, Status::badRequest}, {499, Status::badRequest}, {500, Status::internalServerError},
        {599, Status::internalServerError},
    };
    for (const auto& [status, expected] : table) {
        auto error = statusError(status, "body");
        EXPECT_EQ(error ? std::optional(error->status()) : std::nullopt, expected) << status;
        // A badRequest error carries the response body as bytes, so callers can decode the
        // server's explanation.
        if (error && error->status() == Status::badRequest) {
            EXPECT_EQ(error->responseBody(), Bytes({'b', 'o', 'd', 'y'}));
        }
    }
}

TEST(NetworkErrorMappingTest, TransportTable)
{
    // Four URL error codes have their own statuses. Any other code, such as -1004 or -1, is
    // unknown.
    const std::vector<std::pair<int, Status>> table = {
        {-1202, Status::sslUntrusted}, {-1009, Status::noConnection}, {-1001, Status::timedOut},
        {-999, Status::cancelled},     {-1004, Status::unknown},      {-1, Status::unknown},
    };
    for (const auto& [code, expected] : table) EXPECT_EQ(mapURLError(code, "x").status(), expected) << code;
    auto unknown = mapURLError(-1004, "refused");
    // Even an unknown error keeps the transport's description as its underlying error, so the log
    // can still say what happened.
    ASSERT_NE(unknown.underlyingError(), nullptr);
    EXPECT_EQ(unknown.underlyingError()->description(), "refused");

    // The client's network error is read through its underlying error; a
    // response-code error through the status table.
    EXPECT_EQ(clientError(ClientError::network({platform::URLErrorCode::timedOut, "slow"})).status(), Status::timedOut);
    // A response-code error goes through the status table: 403 becomes forbidden, while 302, which
    // the table does not map, falls back to unknown, as does a conversion failure.
    EXPECT_EQ(clientError(ClientError::responseCode({403, {}, "", ""})).status(), Status::forbidden);
    EXPECT_EQ(clientError(ClientError::responseCode({302, {}, "", ""})).status(), Status::unknown);
    EXPECT_EQ(clientError(ClientError::couldNotConvert("bad")).status(), Status::unknown);
}

TEST(NetworkErrorMappingTest, GetResult)
{
    const Query query("device", "app");
    // Builds a GraphQL result by hand, so getResult's decisions can be checked without a
    // transport.
    auto result = [&](std::optional<nlohmann::json> data, std::optional<nlohmann::json> errors) {
        GraphQLResult value;
        value.data = std::move(data);
        if (errors) value.errors = platform::graphql::parseErrors(*errors);
        return Networking::getResult<Query, ServerError>(query, value);
    };

    auto data = result(kInstallation, std::nullopt);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->installation()->fragments().installationFragment().id(), "rq:installation#1");

    // Data together with an errors array, even an empty one, still fails as unknown. No data and
    // no errors is emptyResponse.
    EXPECT_EQ(result(kInstallation, nlohmann::json::array()).error().status(), Status::unknown);
    EXPECT_EQ(result(std::nullopt, std::nullopt).error().status(), Status::emptyResponse);
    EXPECT_EQ(result(std::nullopt, nlohmann::json::array({{{"message", "m"}}})).error().status(), Status::unknown);
    // Of the two errors, the first has the exceeded-quotas type. The status becomes quotaExceeded,
    // and that error's quotaLimit of 10 is carried on the result.
    auto quota = result(std::nullopt, nlohmann::json::array({{{"message", "m"},
                                                {"extensions",
                                                 {{"type", "rq:type#exceeded-quotas-exception"},
                                                  {"quotaType", "things"},
                                                  {"quotaRemaining", 0},
                                                  {"quotaLimit", 10}}}},
                                               {{"message", "second"}, {"extensions", {{"type", "rq:type#internal-error-exception"}}}}}));
    ASSERT_EQ(quota.error().status(), Status::quotaExceeded);
    EXPECT_EQ(quota.error().quota().limit, 10);

    // A request step's own ServerError reaches the caller unchanged.
    auto failed = Networking::getResult<Query, ServerError>(
        query, std::unexpected(ClientError::withCustom(ServerError(Status::sessionExpired))));
    EXPECT_EQ(failed.error().status(), Status::sessionExpired);
}

TEST(ClientsTest, OneClientPerServiceAndEndpointSharingOneStore)
{
    setSignedInUserLookup(nullptr);
    // The registry's default tenant is "halvane", and its URL template puts the tenant in front of
    // the host at %@.
    Clients clients("halvane", "https://%@H/");
    auto first = clients.client(Service::Case::user, Tenant::Case::automatic);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->transport().endpointURL(), "https://halvane.H/user/graphql/");
    EXPECT_EQ(first->transport().additionalHeaders().value("X-Application"), applicationIdentifier());
    // The same service and tenant, named by case or by custom name, return the same client, so
    // clients are cached by their resolved values.
    EXPECT_EQ(clients.client(Service::custom("user"), Tenant::custom("halvane")), first);

    auto other = clients.client(Service::Case::user, Tenant::custom("other"));
    EXPECT_NE(other, first);
    EXPECT_EQ(other->transport().endpointURL(), "https://other.H/user/graphql/");
    // Each tenant gets its own client, but all clients share one store.
    EXPECT_EQ(other->store(), first->store());

    // After a sign-in with another tenant, automatic gives a new client; the first one stays.
    setSignedInUserLookup([] { return SignedInUser{"acme"}; });
    // Once a user of "acme" is signed in, automatic resolves to acme and yields a new client; the
    // halvane client is still cached.
    auto signedIn = clients.client(Service::Case::user, Tenant::Case::automatic);
    EXPECT_EQ(signedIn->transport().endpointURL(), "https://acme.H/user/graphql/");
    EXPECT_EQ(clients.client(Service::Case::user, Tenant::custom("halvane")), first);
    setSignedInUserLookup(nullptr);

    // A tenant that would change the host's shape, here with a dot and a slash in it, gives no
    // client at all.
    EXPECT_EQ(clients.client(Service::Case::user, Tenant::custom("evil.example/")), nullptr);

    // Handles without a request cancel nothing.
    EmptyCancellable().cancel();
    // Cancelling a default-constructed handle must be harmless, since no request is attached to
    // it.
    CancellableGraphQLRequest().cancel();
}

TEST(NetworkDefaultsTest, OnePlaceholderForTheTenant)
{
    // A default-constructed Network uses the platform host constant in the same %@ template and
    // "vextra" as its default tenant.
    Network network;
    EXPECT_EQ(network.baseURL(), "https://%@" + std::string(kDefaultPlatformHost) + "/");
    EXPECT_EQ(network.defaultTenant(), "vextra");
    EXPECT_EQ(Service(Service::Case::thing).url(network.baseURL(), "vextra"),
              "https://vextra." + std::string(kDefaultPlatformHost) + "/thing/graphql/");
}

using NetworkTest = testing::NetworkFixture;

TEST_F(NetworkTest, HeadersOfPlainRequests)
{
    // Signed out, the only header is the application identifier. Signing in adds the bearer token
    // from the current auth status.
    auto headers = network->getHeaders();
    ASSERT_EQ(headers.fields().size(), 1u);
    EXPECT_EQ(headers.value("X-Application"), applicationIdentifier());

    signIn();
    headers = network->getHeaders();
    EXPECT_EQ(headers.value("Authorization"), "Bearer token-1");
    EXPECT_EQ(headers.value("X-Application"), applicationIdentifier());
}

TEST_F(NetworkTest, QueryReachesTheTenantEndpointWithItsHeadersAndAnswersOnTheGivenQueue)
{
    signIn("acme");
    peer.fixtures("vop", kInstallation);
    // A queue other than main, to check that the completion is delivered there. The mutex guards
    // `result` because the completion writes it on that queue while the main loop polls it.
    platform::DispatchQueue queue("caller");
    std::atomic<bool> onQueue = false;
    std::optional<std::expected<Query::Data, ServerError>> result;
    std::mutex mutex;
    network->fetch(Service::Case::installation, Tenant::Case::automatic, Query("device-1", "app-1"), queue,
                   GraphQLCachePolicy::fetchIgnoringCacheData, [&](std::expected<Query::Data, ServerError> r) {
                       onQueue = queue.isCurrent();
                       std::lock_guard lock(mutex);
                       result = std::move(r);
                   });
    ASSERT_TRUE(runMainUntil([&] {
        std::lock_guard lock(mutex);
        return result.has_value();
    }));
    EXPECT_TRUE(onQueue);
    ASSERT_TRUE(*result) << result->error().description();
    EXPECT_EQ((*result)->installation()->fragments().installationFragment().id(), "rq:installation#1");

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/vop/graphql/");
    // The host is the signed-in tenant in front of localhost, which shows the %@ was filled from
    // the user lookup and not from the default tenant.
    EXPECT_EQ(request["host"], "acme.localhost:" + std::to_string(peer.port()));
    EXPECT_EQ(request["headers"]["authorization"], "Bearer token-1");
    // The application identifier is "rq:application#IOS:" followed by the bundle identifier, or by
    // nothing when there is none.
    EXPECT_EQ(request["headers"]["x-application"], "rq:application#IOS:" + platform::Bundle::main()->bundleIdentifier().value_or(""));
    auto body = nlohmann::json::parse(request["body"].get<std::string>());
    // The document depends only on the operation, not its variables, so a query built with other
    // arguments gives the expected text.
    EXPECT_EQ(body["query"], Query("d", "a").fullDocument());
    EXPECT_EQ(body["operationName"], "GetInstallationByDeviceAndApp");
    EXPECT_EQ(body["variables"], nlohmann::json({{"deviceId", "device-1"}, {"applicationId", "app-1"}}));
}

TEST_F(NetworkTest, SignedOutQueryGoesToTheDefaultTenantWithoutToken)
{
    peer.fixtures("vop", kInstallation);
    // Signed out, automatic resolves to the default tenant "halvane", no authorization header is
    // sent, and the application header still is.
    ASSERT_TRUE(fetch(Query("d", "a")));
    auto request = peer.requests().at(0);
    EXPECT_EQ(request["host"], "halvane.localhost:" + std::to_string(peer.port()));
    EXPECT_FALSE(request["headers"].contains("authorization"));
    EXPECT_TRUE(request["headers"].contains("x-application"));

    // Tenant none drops the subdomain, so the request goes to the bare host.
    ASSERT_TRUE(fetch(Query("d", "a"), Tenant::Case::none));
    EXPECT_EQ(peer.requests().at(1)["host"], "localhost:" + std::to_string(peer.port()));
}

TEST_F(NetworkTest, AnswersAndFaultsBecomeTheCallersErrors)
{
    peer.fixtures("vop", kInstallation);
    struct Case {
        nlohmann::json answer;
        Status expected;
    };
    // An access-denied error type maps to unauthorized, like a 401. Data lacking a required field,
    // an empty body, HTML and a top-level array all end as unknown. Only the 418 row is
    // badRequest, and its body is checked below.
    const std::vector<Case> cases = {
        {{{"status", 401}, {"body", "not json"}}, Status::unauthorized},
        {{{"status", 403}}, Status::forbidden},
        {{{"status", 404}}, Status::notFound},
        {{{"status", 418}, {"body", "teapot"}}, Status::badRequest},
        {{{"status", 500}}, Status::internalServerError},
        {{{"json", {{"errors", {{{"message", "no"}, {"extensions", {{"type", "rq:type#access-denied-exception"}}}}}}}}}, Status::unauthorized},
        {{{"json", {{"data", kInstallation}, {"errors", nlohmann::json::array()}}}}, Status::unknown},
        {{{"json", {{"data", nullptr}}}}, Status::emptyResponse},
        {{{"json", {{"data", {{"installation", {{"__typename", "Installation"}}}}}}}}, Status::unknown},
        {{{"body", ""}}, Status::unknown},
        {{{"body", "<html>"}}, Status::unknown},
        {{{"json", nlohmann::json::array()}}, Status::unknown},
    };
    for (const auto& c : cases) {
        auto answer = c.answer;
        // "times" 1 makes each scripted answer serve one request only, so a row's answer can't
        // reach the next row's fetch.
        answer["times"] = 1;
        peer.script("/vop/graphql/", answer);
        auto result = fetch(Query("d", "a"));
        ASSERT_FALSE(result) << c.answer.dump();
        EXPECT_EQ(result.error().status(), c.expected) << c.answer.dump();
        if (c.expected == Status::badRequest) {
            EXPECT_EQ(result.error().responseBody(), Bytes({'t', 'e', 'a', 'p', 'o', 't'}));
        }
    }

    // An error the schema's resolver raises, with its type.
    peer.fixtures("vop", {{"installation", {{"errorType", "rq:type#internal-error-exception"}, {"message", "boom"}}}});
    // A resolver error typed internal-error gives internalServerError from its type alone.
    EXPECT_EQ(fetch(Query("d", "a")).error().status(), Status::internalServerError);
}

TEST_F(NetworkTest, CrashedTransportGivesTheMappedError)
{
    // Unanswered until the end: only the cancel can end it.
    peer.hold("/vop/graphql/");
    std::optional<std::expected<Query::Data, ServerError>> result;
    // The handle fetch returns is what lets the caller cancel a request still in flight.
    auto handle = network->fetch(Service::Case::installation, Tenant::Case::none, Query("d", "a"),
                                 platform::DispatchQueue::main(), GraphQLCachePolicy::fetchIgnoringCacheData,
                                 [&](std::expected<Query::Data, ServerError> r) { result = std::move(r); });
    // A cancelled request calls nothing.
    handle->cancel();
    // Runs the loop for a while so a late completion would have the chance to show up; none must.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(result);
    // Lets the peer answer the held request, so the session isn't left with a request waiting.
    peer.release("/vop/graphql/");

    // An address where nothing answers. The connection failure ends as unknown, the status of
    // codes outside the transport table.
    auto closed = Network::make("http://%@localhost:1/", "halvane");
    closed->fetch(Service::Case::installation, Tenant::Case::none, Query("d", "a"), platform::DispatchQueue::main(),
                  GraphQLCachePolicy::fetchIgnoringCacheData, [&](std::expected<Query::Data, ServerError> r) { result = std::move(r); });
    auto error = wait(result);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().status(), Status::unknown);
}

TEST_F(NetworkTest, ReleasedNetworkLogsAndCallsNothing)
{
    enableLogging();
    // Answered only once the network is released.
    peer.script("/vop/graphql/", {{"json", {{"data", kInstallation}}}});
    // The hold keeps the answer back until after every owner of the Network has let go.
    peer.hold("/vop/graphql/");
    bool called = false;
    network->fetch(Service::Case::installation, Tenant::Case::none, Query("d", "a"), platform::DispatchQueue::main(),
                   GraphQLCachePolicy::fetchIgnoringCacheData, [&](std::expected<Query::Data, ServerError>) { called = true; });
    setTokenRefreshServiceLookup(nullptr);
    auth.reset();
    network.reset();
    peer.release("/vop/graphql/");
    // When the answer arrives after the Network is gone, it is logged with the method's signature
    // and the caller's completion is not called.
    EXPECT_TRUE(runMainUntil([&] { return logged("Self was deallocated"); }));
    EXPECT_TRUE(logged("fetch(on:tenant:query:queue:cachePolicy:_:)"));
    EXPECT_FALSE(called);
}

TEST_F(NetworkTest, StoreAnswersCacheFirstPolicies)
{
    peer.fixtures("vop", kInstallation);
    // The first cache-first fetch misses and fills the store, and the second is served from it, so
    // the peer saw one request.
    ASSERT_TRUE(fetch(Query("d", "a"), Tenant::Case::none, GraphQLCachePolicy::returnCacheDataElseFetch));
    auto cached = fetch(Query("d", "a"), Tenant::Case::none, GraphQLCachePolicy::returnCacheDataElseFetch);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->installation()->fragments().installationFragment().id(), "rq:installation#1");
    EXPECT_EQ(peer.requests().size(), 1u);

    // Other variables are other records: a miss, so the server is asked.
    ASSERT_TRUE(fetch(Query("other", "a"), Tenant::Case::none, GraphQLCachePolicy::returnCacheDataElseFetch));
    EXPECT_EQ(peer.requests().size(), 2u);

    // The store is shared by every client of the registry, whatever the tenant.
    ASSERT_TRUE(fetch(Query("d", "a"), Tenant::custom("acme"), GraphQLCachePolicy::returnCacheDataElseFetch));
    // Still two requests: the acme client shares the store, and the same query with the same
    // variables is found there.
    EXPECT_EQ(peer.requests().size(), 2u);

    // Cache then network: two answers.
    peer.fixtures("vop", {{"installation", {{"__typename", "Installation"}, {"id", "rq:installation#2"}}}});
    std::vector<std::string> ids;
    // returnCacheDataAndFetch calls the completion twice: first with the stored id #1, then with
    // the server's new #2.
    network->fetch(Service::Case::installation, Tenant::Case::none, Query("d", "a"), platform::DispatchQueue::main(),
                   GraphQLCachePolicy::returnCacheDataAndFetch, [&](std::expected<Query::Data, ServerError> r) {
                       ids.push_back(r ? r->installation()->fragments().installationFragment().id().value_or("?") : "error");
                   });
    ASSERT_TRUE(runMainUntil([&] { return ids.size() == 2; }));
    EXPECT_EQ(ids, (std::vector<std::string>{"rq:installation#1", "rq:installation#2"}));
    // The second answer was stored too, so a cache-only fetch now gives #2.
    EXPECT_EQ(fetch(Query("d", "a"), Tenant::Case::none, GraphQLCachePolicy::returnCacheDataDontFetch)
                  ->installation()->fragments().installationFragment().id(),
              "rq:installation#2");
}

// What the cache holds belongs to the session that fetched it: once that
// session has ended (a sign-out, another person's sign-in), the next
// request goes to the server, and an answer to a request sent before the
// end is not kept.
TEST_F(NetworkTest, TheCacheKeepsToTheSessionThatFilledIt)
{
    peer.fixtures("vop", kInstallation);
    const auto cacheFirst = [&] { return fetch(Query("d", "a"), Tenant::Case::none, GraphQLCachePolicy::returnCacheDataElseFetch); };
    ASSERT_TRUE(cacheFirst());
    ASSERT_TRUE(cacheFirst());
    EXPECT_EQ(peer.requests().size(), 1u);

    // Ending the session makes what the store holds unusable, so the cache-first fetch goes to the
    // peer again.
    SessionStamp::endSession();
    ASSERT_TRUE(cacheFirst());
    EXPECT_EQ(peer.requests().size(), 2u);

    // Sent before the end, answered after it: nothing of it is kept.
    peer.hold("/vop/graphql/");
    std::optional<bool> late;
    network->fetch(Service::Case::installation, Tenant::Case::none, Query("late", "a"), platform::DispatchQueue::main(),
                   GraphQLCachePolicy::fetchIgnoringCacheData,
                   [&](std::expected<Query::Data, ServerError> r) { late = r.has_value(); });
    // Waiting until the peer has recorded the third request makes sure it was sent before the
    // session ends.
    ASSERT_TRUE(runMainUntil([&] { return peer.requests().size() == 3u; }));
    SessionStamp::endSession();
    peer.release("/vop/graphql/");
    // The late request is answered after the session ended; only its completion is awaited,
    // whatever its result.
    ASSERT_TRUE(runMainUntil([&] { return late.has_value(); }));
    ASSERT_TRUE(cacheFirst());
    // A cache-only fetch of the late variables fails, so the late answer was not kept.
    EXPECT_EQ(fetch(Query("late", "a"), Tenant::Case::none, GraphQLCachePolicy::returnCacheDataDontFetch).has_value(), false);
}

TEST_F(NetworkTest, CraftedTenantNeverReachesTheNetwork)
{
    signIn();
    // A crafted tenant fails as notFound before any request is made.
    auto result = fetch(Query("d", "a"), Tenant::custom("evil.example/"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status(), Status::notFound);

    std::optional<ServerError> error;
    // perform with a tenant string goes through the same check and reports the error through its
    // error closure; the peer saw no request from either call.
    network->perform(Service::Case::installation, std::optional<std::string>("evil.example/"),
                     RegisterInstallationMutation("d", "a"), std::nullopt, platform::DispatchQueue::main(), nullptr,
                     [](GraphQLResponse<RegisterInstallationMutation::Data>) {}, [&](ServerError e) { error = e; });
    ASSERT_TRUE(runMainUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->status(), Status::notFound);
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(NetworkTest, MultipartMutationSendsFilesThenTheOperation)
{
    enableLogging();
    signIn("acme", "secret-token");
    peer.fixtures("vop", {{"registerInstallation",
                           {{"__typename", "RegisterInstallationPayload"},
                            {"installation", {{"__typename", "Installation"}, {"id", "rq:installation#9"}}}}}});
    // Two files, then the operation, give three parts in that order.
    std::vector<std::shared_ptr<MultipartData>> files = {
        std::make_shared<MultipartData>(Bytes{'a', 'b'}, "picture", "a.jpg", "image/jpeg"),
        std::make_shared<MultipartData>(Bytes{'c'}, "signature", "s.png", "image/png"),
    };
    platform::DispatchQueue progressQueue("progress");
    // Starts true and stays true only if every progress call ran on the progress queue.
    std::atomic<bool> progressOnQueue = true;
    std::optional<GraphQLResponse<RegisterInstallationMutation::Data>> response;
    network->perform(Service::Case::installation, std::nullopt, RegisterInstallationMutation("d", "a"), files, progressQueue,
                     [&](double, std::int64_t) { progressOnQueue = progressOnQueue && progressQueue.isCurrent(); },
                     [&](GraphQLResponse<RegisterInstallationMutation::Data> r) { response = std::move(r); },
                     [&](ServerError e) { ADD_FAILURE() << e.description(); });
    ASSERT_TRUE(runMainUntil([&] { return response.has_value(); }));
    EXPECT_TRUE(progressOnQueue);
    EXPECT_EQ(response->data()->registerInstallation()->installation()->fragments().installationFragment().id(),
              "rq:installation#9");

    auto request = peer.requests().at(0);
    EXPECT_EQ(request["host"], "acme.localhost:" + std::to_string(peer.port()));
    EXPECT_EQ(request["headers"]["authorization"], "Bearer secret-token");
    const auto& parts = request["parts"];
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]["name"], "picture");
    EXPECT_EQ(parts[0]["filename"], "a.jpg");
    EXPECT_EQ(parts[0]["contentType"], "image/jpeg");
    EXPECT_EQ(parts[0]["content"], "ab");
    EXPECT_EQ(parts[1]["name"], "signature");
    EXPECT_EQ(parts[2]["name"], "graphql");
    EXPECT_EQ(parts[2]["filename"], "mutation.graphql");
    EXPECT_EQ(parts[2]["contentType"], "application/graphql");
    auto operation = nlohmann::ordered_json::parse(parts[2]["content"].get<std::string>());
    // ordered_json keeps the key order, so the test can see "query" comes first. The multipart
    // operation carries no operation name.
    EXPECT_EQ(operation.begin().key(), "query");
    EXPECT_EQ(operation["query"], RegisterInstallationMutation("d", "a").fullDocument());
    EXPECT_FALSE(operation.contains("operationName"));

    // The headers are logged with the token redacted.
    EXPECT_TRUE(logged("Multiparts list:"));
    EXPECT_TRUE(logged("<redacted>"));
    EXPECT_FALSE(logged("secret-token"));

    // Failures reach the error closure only.
    const std::vector<std::pair<nlohmann::json, Status>> failures = {
        {{{"status", 401}, {"body", "{not parsed"}}, Status::unauthorized},
        {{{"json", {{"errors", {{{"message", "m"}, {"extensions", {{"type", "rq:type#access-denied-exception"}}}}}}}}}, Status::unauthorized},
        {{{"json", nlohmann::json::array()}}, Status::emptyResponse},
        {{{"body", ""}}, Status::emptyResponse},
    };
    // On this road an empty body or a top-level JSON array ends as emptyResponse, while the same
    // answers to fetch end as unknown.
    for (const auto& [answer, expected] : failures) {
        auto scripted = answer;
        scripted["times"] = 1;
        peer.script("/vop/graphql/", scripted);
        std::optional<ServerError> error;
        network->perform(Service::Case::installation, std::nullopt, RegisterInstallationMutation("d", "a"), std::nullopt,
                         platform::DispatchQueue::main(), nullptr,
                         [&](GraphQLResponse<RegisterInstallationMutation::Data>) { ADD_FAILURE() << "success"; },
                         [&](ServerError e) { error = e; });
        ASSERT_TRUE(runMainUntil([&] { return error.has_value(); })) << answer.dump();
        EXPECT_EQ(error->status(), expected) << answer.dump();
    }
    // The last failing request held only the operation part, because no files were passed.
    EXPECT_EQ(peer.requests().back()["parts"].size(), 1u);
}

TEST_F(NetworkTest, PlainRequestsCarryTheTokenOnlyToPlatformHosts)
{
    peer.script("/events", {{"status", 200}, {"json", nlohmann::json::object()}});
    auto post = [&](const std::string& url) {
        std::optional<std::expected<void, ServerError>> result;
        // post sends its body as JSON and reports only success or failure.
        network->post(url, nlohmann::json{{"a", 1}}, [&](std::expected<void, ServerError> r) { result = r; });
        return wait(result);
    };
    // Signed out, a post to the bare loopback host sends its content type only: no token and no
    // application header.
    ASSERT_TRUE(post(peer.url("/events")));
    auto headers = peer.requests().at(0)["headers"];
    EXPECT_EQ(headers["content-type"], "application/json");
    EXPECT_FALSE(headers.contains("authorization"));
    EXPECT_FALSE(headers.contains("x-application"));

    signIn();
    ASSERT_TRUE(post(peer.url("/events", "halvane.localhost")));
    // After sign-in the tenant's host gets the token; the numeric loopback address, which is not a
    // platform host, does not.
    ASSERT_TRUE(post(peer.url("/events", "127.0.0.1")));
    auto requests = peer.requests();
    EXPECT_EQ(requests.at(1)["headers"]["authorization"], "Bearer token-1");
    EXPECT_FALSE(requests.at(2)["headers"].contains("authorization"));

    std::optional<std::expected<Empty, ServerError>> got;
    network->get<Empty>(peer.url("/events"), {{"page", 2}}, [&](std::expected<Empty, ServerError> r) { got = r; });
    ASSERT_TRUE(wait(got));
    // get turns its parameter object into the query string: {"page": 2} becomes "?page=2".
    EXPECT_EQ(peer.requests().back()["query"], "?page=2");
    EXPECT_EQ(peer.requests().back()["headers"]["authorization"], "Bearer token-1");

    peer.script("/missing", {{"status", 404}});
    got.reset();
    network->get<Empty>(peer.url("/missing"), nlohmann::json::object(), [&](std::expected<Empty, ServerError> r) { got = r; });
    // A scripted 404 on a plain get ends as notFound.
    EXPECT_EQ(wait(got).error().status(), Status::notFound);

    // isPlatformURL accepts the default tenant's subdomain in any letter case, and rejects a
    // two-level subdomain as well as https on the bare host.
    EXPECT_TRUE(network->isPlatformURL(peer.url("/x", "HALVANE.localhost")));
    EXPECT_FALSE(network->isPlatformURL(peer.url("/x", "a.b.localhost")));
    EXPECT_FALSE(network->isPlatformURL("https://localhost:" + std::to_string(peer.port()) + "/"));
}

// A networking service given a token of its own sends it on every road, to
// the platform's hosts only, whoever is signed in: the stored session (here
// expired, with a renewal service at hand) is neither read, renewed nor
// changed, also when the platform refuses the token.
TEST_F(NetworkTest, AnOwnTokenIsSentInPlaceOfTheStoredSessionWhichStaysAsItWas)
{
    // An expiry of -60 seconds makes the stored session already expired, so any use of it would
    // call for a renewal.
    signIn("halvane", "token-1", -60);
    const auto stored = AuthStatus::stored();
    ASSERT_TRUE(stored);
    // The third argument gives the network its own token; this Network replaces the fixture's for
    // the rest of the test.
    network = Network::make(peer.baseURL(), "halvane", "own-token");
    peer.fixtures("vop", kInstallation);
    peer.script("/events", {{"status", 200}, {"json", nlohmann::json::object()}});

    EXPECT_EQ(network->getHeaders().value("Authorization"), "Bearer own-token");
    ASSERT_TRUE(fetch(Query("d", "a")));
    std::optional<std::expected<void, ServerError>> posted;
    network->post(peer.url("/events", "halvane.localhost"), nlohmann::json::object(),
                  [&](std::expected<void, ServerError> r) { posted = r; });
    ASSERT_TRUE(wait(posted));
    posted.reset();
    network->post(peer.url("/events", "127.0.0.1"), nlohmann::json::object(), [&](std::expected<void, ServerError> r) { posted = r; });
    ASSERT_TRUE(wait(posted));
    peer.script("/vop/graphql/", {{"status", 401}, {"body", ""}});
    EXPECT_EQ(fetch(Query("d", "a")).error().status(), Status::unauthorized);

    const auto requests = peer.requests();
    // Four requests: the query, the post to the tenant host, the post to the numeric address (not
    // a platform host, so no token), and the refused query.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer own-token");
    EXPECT_EQ(requests[1]["headers"]["authorization"], "Bearer own-token");
    EXPECT_FALSE(requests[2]["headers"].contains("authorization"));
    EXPECT_EQ(requests[3]["headers"]["authorization"], "Bearer own-token");
    // Not even the 401 led to a refresh, and every stored item compares equal to what was there
    // before.
    EXPECT_EQ(auth->calls, 0);
    const auto after = AuthStatus::stored();
    ASSERT_TRUE(after);
    for (std::size_t item = 0; item < std::size(stored->items); ++item) EXPECT_EQ(after->items[item], stored->items[item]);
}

TEST_F(NetworkTest, JSONPostThatCannotBeEncodedFailsAtOnce)
{
    std::optional<std::expected<void, ServerError>> result;
    // The bytes \xff\xfe are not valid UTF-8, so the body can't be encoded and nothing is sent.
    network->post(peer.url("/events"), nlohmann::json{{"text", "\xff\xfe"}},
                  [&](std::expected<void, ServerError> r) { result = r; });
    // Checked without running the loop: the completion ran before post returned.
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error().status(), Status::serialization);
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(NetworkTest, DownloadKeepsTheFileOnErrorStatus)
{
    peer.script("/files/a.txt", {{"body", "hello"}});
    peer.script("/files/gone.txt", {{"status", 404}, {"body", "error page"}});
    const auto destination = home / "Documents" / "a.txt";
    std::vector<double> fractions;
    auto download = [&](const std::string& path) {
        std::optional<std::expected<std::filesystem::path, ServerError>> result;
        network->download(peer.url(path), destination, [&](double fraction, std::int64_t) { fractions.push_back(fraction); },
                          [&](std::expected<std::filesystem::path, ServerError> r) { result = r; });
        return wait(result);
    };
    // The first download saves "hello" at the destination and reports progress fractions along the
    // way.
    auto saved = download("/files/a.txt");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, destination);
    EXPECT_EQ(readFile(destination), "hello");
    EXPECT_FALSE(fractions.empty());

    // A 404 ends as notFound and leaves the earlier file as it was, instead of overwriting it with
    // the error page.
    auto missing = download("/files/gone.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().status(), Status::notFound);
    EXPECT_EQ(readFile(destination), "hello");
    EXPECT_FALSE(peer.requests().at(0)["headers"].contains("authorization"));
}

TEST_F(NetworkTest, FormPostReachesTheIdentityServer)
{
    const auto tokenURL = peer.url("/auth/realms/halvane/protocol/openid-connect/token");
    std::optional<std::expected<TokenResponse, ServerError>> result;
    auto signInWith = [&](const std::string& password) {
        result.reset();
        network->post<TokenResponse>(tokenURL, TokenBody::signIn("IOS:test", "user@halvane.test", password).toJSON(),
                                     ParameterEncoding::urlEncodedForm,
                                     [&](std::expected<TokenResponse, ServerError> r) { result = r; });
        return wait(result);
    };
    // With "secret" the peer's identity server answers access token "access-1". The form sent
    // holds grant type password and scope "roles labels", and no application header.
    auto tokens = signInWith("secret");
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->accessToken, "access-1");
    auto form = peer.requests().at(0)["form"];
    EXPECT_EQ(form["scope"], "roles labels");
    EXPECT_EQ(form["grant_type"], "password");
    EXPECT_FALSE(peer.requests().at(0)["headers"].contains("x-application"));

    // A wrong password comes back from the token endpoint as unauthorized.
    EXPECT_EQ(signInWith("wrong").error().status(), Status::unauthorized);
}

// What a caller's completion holds (a screen, its overlay) is released on the
// main queue that runs it: the completion is handed on, never copied, so no
// owner is left on the worker that read the answer.
TEST_F(NetworkTest, CompletionsAreReleasedOnTheMainQueue)
{
    using platform::testing::ReleaseProbe;
    peer.script("/events", {{"status", 200}, {"json", nlohmann::json::object()}});
    peer.fixtures("vop", {{"registerInstallation",
                           {{"__typename", "RegisterInstallationPayload"},
                            {"installation", {{"__typename", "Installation"}, {"id", "rq:installation#9"}}}}}});
    // One release record per road and closure, kept after the probes themselves have been moved
    // away.
    std::map<std::string, std::shared_ptr<const ReleaseProbe::Record>> records;
    int done = 0;
    {
        // Each probe is moved into its completion, so the only owners left are the ones its record
        // tracks.
        ReleaseProbe probe;
        records["get"] = probe.record();
        network->get<Empty>(peer.url("/events"), nlohmann::json::object(),
                            [&done, probe = std::move(probe)](std::expected<Empty, ServerError>) { ++done; });
    }
    {
        ReleaseProbe probe;
        records["form post"] = probe.record();
        network->post<TokenResponse>(peer.url("/auth/realms/halvane/protocol/openid-connect/token"),
                                     TokenBody::signIn("IOS:test", "user@halvane.test", "secret").toJSON(),
                                     ParameterEncoding::urlEncodedForm,
                                     [&done, probe = std::move(probe)](std::expected<TokenResponse, ServerError>) { ++done; });
    }
    // The multipart road runs twice, once succeeding and once with a scripted 500, with a probe in
    // each of its two closures.
    for (const bool fails : {false, true}) {
        if (fails) peer.script("/vop/graphql/", {{"status", 500}, {"times", 1}});
        ReleaseProbe onSuccess, onError;
        const std::string name = fails ? "multipart failing" : "multipart";
        records[name + " success"] = onSuccess.record();
        records[name + " error"] = onError.record();
        network->perform(Service::Case::installation, std::nullopt, RegisterInstallationMutation("d", "a"), std::nullopt,
                         platform::DispatchQueue::main(), nullptr,
                         [&done, probe = std::move(onSuccess)](GraphQLResponse<RegisterInstallationMutation::Data>) { ++done; },
                         [&done, probe = std::move(onError)](ServerError) { ++done; });
        // done counts completions across roads: get and form post make 2, then 3 after the first
        // perform and 4 after the failing one.
        ASSERT_TRUE(runMainUntil([&] { return done == (fails ? 4 : 3); }));
    }
    // Every owner is gone once as many were released as there were copies and the original.
    ASSERT_TRUE(runMainUntil([&] {
        // A record is finished when its releases equal its copies plus one for the original.
        return std::ranges::all_of(records, [](const auto& entry) { return entry.second->released == entry.second->copies + 1; });
    }));
    for (const auto& [name, record] : records) {
        // No closure was copied, and none was released anywhere but on the main queue.
        EXPECT_EQ(record->copies, 0) << name;
        EXPECT_EQ(record->releasedOffMain, 0) << name;
    }
}

// A request that changes the platform is sent once. When the connection it
// went out on (one kept from an earlier exchange) dies after the platform
// read it, the caller hears the connection error and decides whether to send
// again; the transport does not send it again.
TEST_F(NetworkTest, ARequestThatChangesThePlatformIsSentOnceWhenItsConnectionDies)
{
    peer.fixtures("vop", {{"registerInstallation",
                           {{"__typename", "RegisterInstallationPayload"},
                            {"installation", {{"__typename", "Installation"}, {"id", "rq:installation#9"}}}}},
                          {"installation", kInstallation["installation"]}});
    const std::vector<std::string> roads = {"mutation", "multipart mutation"};
    for (const auto& road : roads) {
        SCOPED_TRACE(road);
        // An exchange that leaves a connection open for the next request.
        ASSERT_TRUE(fetch(Query("d", "a"), Tenant::Case::none));
        const auto before = peer.requests().size();
        // "close" makes the peer drop the connection instead of answering, once, after it has read
        // the request.
        peer.script("/vop/graphql/", {{"close", true}, {"times", 1}});
        std::optional<std::expected<void, ServerError>> outcome;
        if (road == "mutation") {
            network->perform(Service::Case::installation, Tenant::Case::none, RegisterInstallationMutation("d", "a"),
                             platform::DispatchQueue::main(),
                             [&](std::expected<RegisterInstallationMutation::Data, ServerError> r) {
                                 outcome = r ? std::expected<void, ServerError>() : std::unexpected(r.error());
                             });
        } else {
            network->perform(Service::Case::installation, std::nullopt, RegisterInstallationMutation("d", "a"), std::nullopt,
                             platform::DispatchQueue::main(), nullptr,
                             [&](GraphQLResponse<RegisterInstallationMutation::Data>) { outcome.emplace(); },
                             [&](ServerError e) { outcome = std::unexpected(e); });
        }
        // A failed outcome, and a request count up by exactly one, show the mutation was not sent
        // again.
        EXPECT_FALSE(wait(outcome)) << "the request was sent again and answered";
        EXPECT_EQ(peer.requests().size(), before + 1);
    }
}

// Downloads to files and uploads have no overall deadline: one that keeps
// moving past the services' deadline completes on every road, and one that
// stalls ends as timed out, the error the screens know. Each row sets the
// bounds it tests: a short deadline under generous idle and speed bounds, or
// a short idle time-out.
TEST_F(NetworkTest, FileDownloadsAndUploadsEndOnlyWhenDataStopsMoving)
{
    using namespace std::chrono_literals;
    // Puts the global request bounds back when the test ends, since each row sets its own.
    const platform::test::ServiceRequestBoundsScope restore;

    platform::TestServer server;
    // A local network aimed at the test server; it shadows the fixture's for the whole test.
    auto network = Network::make(server.url("/"), "halvane");
    auto service = DownloadService::init(network);
    auto plain = std::make_shared<HTTPClientFileDownloadService>();
    const std::string answer = nlohmann::json{{"data", {{"registerInstallation", {{"__typename", "RegisterInstallationPayload"},
                                                                                  {"installation", kInstallation["installation"]}}}}}}
                                   .dump();
    const platform::HTTPHeaders json{{"Content-Type", "application/json"}};
    struct Case {
        std::string name;
        platform::ScriptedAnswer answer;
        platform::ServiceRequestBounds bounds;
        std::optional<Status> expected;  // none: every road completes
    };
    // Rows: an answer that keeps moving but runs past the 300ms deadline, under generous idle and
    // speed bounds, must complete everywhere; one held back 60s against a 500ms idle time-out must
    // end as timedOut on every road.
    const std::vector<Case> cases = {
        {"trickles past the deadline",
         {200, json, answer, 0ms, 10ms},
         {.deadline = 300ms, .idleTimeout = 10s, .lowSpeedFloor = {1, 10s}},
         std::nullopt},
        {"stalls", {200, json, answer, 60s}, {.idleTimeout = 500ms}, Status::timedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::setServiceRequestBounds(c.bounds);
        server.answer("/file", c.answer);
        server.answer("/vop/graphql/", c.answer);
        const auto folder = home / "Documents" / c.name;
        // Held in shared state, so that an answer that comes after its row has failed cannot touch the next row.
        struct Outcomes {
            std::optional<std::expected<std::filesystem::path, ServerError>> network;
            std::optional<std::expected<std::filesystem::path, StoreError>> service, plain;
            std::optional<std::optional<ServerError>> upload;
            bool done() const { return network && service && plain && upload; }
        };
        // Shared and captured by value, so a completion that arrives after its row gave up writes
        // to that row's outcomes only.
        auto outcomes = std::make_shared<Outcomes>();
        network->download(server.url("/file"), folder / "network", nullptr,
                          [outcomes](std::expected<std::filesystem::path, ServerError> r) { outcomes->network = std::move(r); });
        service->download(server.url("/file"), folder / "service", nullptr,
                          [outcomes](std::expected<std::filesystem::path, StoreError> r) { outcomes->service = std::move(r); });
        plain->download(server.url("/file"), folder / "plain", nullptr,
                        [outcomes](std::expected<std::filesystem::path, StoreError> r) { outcomes->plain = std::move(r); });
        network->perform(Service::Case::installation, std::nullopt, RegisterInstallationMutation("d", "a"),
                         std::vector{std::make_shared<MultipartData>(Bytes(4096, 'x'), "document", "a.pdf", "application/pdf")},
                         platform::DispatchQueue::main(), nullptr,
                         [outcomes](GraphQLResponse<RegisterInstallationMutation::Data>) { outcomes->upload.emplace(); },
                         [outcomes](ServerError e) { outcomes->upload.emplace(e); });
        // Without all four answers the row is marked failed and skipped, since the checks below
        // would read empty outcomes.
        if (!runMainUntil([&] { return outcomes->done(); })) {
            ADD_FAILURE() << "no answer";
            continue;
        }
        // A store error that has no server error inside counts as unknown.
        auto storeStatus = [](const std::expected<std::filesystem::path, StoreError>& r) -> std::optional<Status> {
            if (r) return std::nullopt;
            return r.error().serverError() ? std::optional(r.error().serverError()->status()) : Status::unknown;
        };
        EXPECT_EQ(*outcomes->network ? std::nullopt : std::optional(outcomes->network->error().status()), c.expected)
            << (*outcomes->network ? "" : outcomes->network->error().description());
        EXPECT_EQ(storeStatus(*outcomes->service), c.expected) << (*outcomes->service ? "" : outcomes->service->error().description());
        EXPECT_EQ(storeStatus(*outcomes->plain), c.expected) << (*outcomes->plain ? "" : outcomes->plain->error().description());
        EXPECT_EQ(*outcomes->upload ? std::optional((*outcomes->upload)->status()) : std::nullopt, c.expected)
            << (*outcomes->upload ? (*outcomes->upload)->description() : "");
        for (const char* name : {"network", "service", "plain"}) {
            // A file exists only when the row expects success, and then it holds the whole answer.
            EXPECT_EQ(std::filesystem::exists(folder / name), !c.expected) << name;
            if (!c.expected) {
                EXPECT_EQ(readFile(folder / name), answer) << name;
            }
        }
    }
}

// Answers a server may send that must not hold the app: one over the cap
// (as sent, or inflating from a small gzip body), one that trickles in, and
// none at all. On the identity and GraphQL roads each ends as the server
// error the screens show, with nothing stored, while the main queue goes on
// running other work.
TEST_F(NetworkTest, HostileAnswersEndAsServerErrorsWhileTheMainQueueRuns)
{
    using namespace std::chrono_literals;
    enableLogging();
    // Each row sets the bounds it tests, and this puts the global bounds back at the end of the
    // test.
    const platform::test::ServiceRequestBoundsScope restore;

    platform::TestServer server;
    auto hostile = Network::make(server.url("/"), "halvane");
    // An answer both roads would take, were it not for its size or pace.
    const std::string answer = R"({"access_token":"a","refresh_token":"r","expires_in":300,"refresh_expires_in":1800,"data":)"
                               + kInstallation.dump() + "}";
    const platform::HTTPHeaders plain{{"Content-Type", "application/octet-stream"}};
    const platform::HTTPHeaders gzip{{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}};
    struct Case {
        std::string name;
        platform::ScriptedAnswer answer;
        // The bound the row tests: a generous deadline for the cap, a short one for the pace.
        platform::ServiceRequestBounds bounds;
        Status expected;
        std::string detail;  // in the error's description and the log
    };
    // Cap rows: the answer followed by the default limit's worth of spaces, or a gzip body that
    // inflates to 64 MiB (64 << 20 bytes), both under a generous deadline. Pace rows: an answer
    // trickling in, or one held back 60s, both under a one-second deadline.
    const std::vector<Case> cases = {
        {"over the cap", {200, plain, answer + std::string(platform::kDefaultServiceAnswerLimit, ' ')}, {.deadline = 60s},
         Status::unknown, "too large"},
        {"gzip bomb", {200, gzip, platform::gzipped(answer, std::size_t{64} << 20)}, {.deadline = 60s}, Status::unknown,
         "too large"},
        {"one byte at a time", {200, plain, answer, 0ms, 100ms}, {.deadline = 1s}, Status::timedOut, ""},
        {"never answers", {200, plain, answer, 60s}, {.deadline = 1s}, Status::timedOut, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::setServiceRequestBounds(c.bounds);
        server.answer("/token", c.answer);
        server.answer("/vop/graphql/", c.answer);
        {
            // Cleared under the same lock the logger uses, so logged() below sees only this row's
            // lines.
            std::lock_guard lock(systemLinesMutex);
            systemLines.clear();
        }
        // Held in shared state, so that an answer that comes after its row has failed cannot touch the next row.
        struct Answers {
            std::optional<std::expected<TokenResponse, ServerError>> token;
            std::optional<std::expected<Query::Data, ServerError>> data;
            bool done() const { return token && data; }
        };
        auto answers = std::make_shared<Answers>();
        hostile->post<TokenResponse>(server.url("/token"), TokenBody::signIn("IOS:test", "user", "secret").toJSON(),
                                     ParameterEncoding::urlEncodedForm,
                                     [answers](std::expected<TokenResponse, ServerError> r) { answers->token = std::move(r); });
        hostile->fetch(Service::Case::installation, Tenant::Case::none, Query("d", "a"), platform::DispatchQueue::main(),
                       GraphQLCachePolicy::fetchIgnoringCacheData,
                       [answers](std::expected<Query::Data, ServerError> r) { answers->data = std::move(r); });
        // Other main-queue work goes on while the answers are outstanding.
        auto ticks = std::make_shared<int>(0);
        // tick reschedules itself every 20ms through a weak pointer and stops once both answers
        // are in; ticks counts its runs.
        auto tick = std::make_shared<std::function<void()>>();
        *tick = [ticks, answers, weakTick = std::weak_ptr(tick)] {
            ++*ticks;
            if (auto again = weakTick.lock(); again && !answers->done()) platform::DispatchQueue::main().asyncAfter(20ms, *again);
        };
        platform::DispatchQueue::main().async(*tick);
        if (!runMainUntil([&] { return answers->done(); })) {
            ADD_FAILURE() << "no answer";
            continue;
        }
        // At least one tick ran, so the main queue kept working while the answers were
        // outstanding.
        EXPECT_GT(*ticks, 0);
        // Both roads must fail; a null entry means one of them accepted the hostile answer.
        for (const auto* result : {answers->token->has_value() ? nullptr : &answers->token->error(),
                                   answers->data->has_value() ? nullptr : &answers->data->error()}) {
            EXPECT_NE(result, nullptr) << "the answer was taken";
            if (!result) continue;
            EXPECT_EQ(result->status(), c.expected) << result->description();
            if (c.expected == Status::unknown) {
                // For the cap rows, the error's description names the reason, and the same text
                // shows up in the log.
                EXPECT_NE(result->description().find(c.detail), std::string::npos) << result->description();
            }
        }
        if (c.expected == Status::unknown) {
            EXPECT_TRUE(logged(c.detail)) << "no log line with \"" << c.detail << "\"";
        }
    }
    // Nothing reached the store.
    std::optional<std::expected<Query::Data, ServerError>> cached;
    // A cache-only fetch after every row fails, so no hostile answer reached the store.
    hostile->fetch(Service::Case::installation, Tenant::Case::none, Query("d", "a"), platform::DispatchQueue::main(),
                   GraphQLCachePolicy::returnCacheDataDontFetch,
                   [&](std::expected<Query::Data, ServerError> r) { cached = std::move(r); });
    EXPECT_FALSE(wait(cached));
}

// Answers nested far deeper than any the platform gives (a few hundred KB
// of brackets, well under the cap) are refused as they are read, on the
// identity and GraphQL roads alike, whether the deep value is the whole
// answer, a field the app reads or one it ignores; the error and the log
// quote a short prefix of the answer at most. An answer exactly as deep as
// the limit is read.
TEST_F(NetworkTest, AnswersNestedTooDeepAreRefusedOnEveryRoad)
{
    enableLogging();
    platform::TestServer server;
    auto deep = Network::make(server.url("/"), "halvane");
    // nested(n) is n opening brackets followed by n closing ones: a value n levels deep.
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // An answer both roads take: the token fields and the GraphQL data.
    const auto answer = [&](const std::string& token, const std::string& extra) {
        return R"({"access_token":)" + token
               + R"(,"refresh_token":"r","expires_in":300,"refresh_expires_in":1800,"data":{"installation":)"
                 R"({"__typename":"Installation","id":"rq:installation#1","extra":)"
               + extra + "}}}";
    };
    struct Case {
        std::string name;
        std::string body;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"the whole answer", nested(100'000), true},
        {"a field the app reads", answer(nested(100'000), "null"), true},
        {"a field the app ignores", answer("\"a\"", nested(100'000)), true},
        {"one level past the limit", answer("\"a\"", nested(platform::kMaxAnswerDepth - 2)), true},
        {"as deep as the limit", answer("\"a\"", nested(platform::kMaxAnswerDepth - 3)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/token", {200, {}, c.body});
        server.answer("/vop/graphql/", {200, {}, c.body});
        {
            std::lock_guard lock(systemLinesMutex);
            systemLines.clear();
        }
        std::optional<std::expected<TokenResponse, ServerError>> token;
        std::optional<std::expected<Query::Data, ServerError>> data;
        deep->post<TokenResponse>(server.url("/token"), TokenBody::signIn("IOS:test", "user", "secret").toJSON(),
                                  ParameterEncoding::urlEncodedForm,
                                  [&](std::expected<TokenResponse, ServerError> r) { token = std::move(r); });
        // Skipping the cache completely keeps the accepted row's answer from touching later state.
        deep->fetch(Service::Case::installation, Tenant::Case::none, Query("d", "a"), platform::DispatchQueue::main(),
                    GraphQLCachePolicy::fetchIgnoringCacheCompletely,
                    [&](std::expected<Query::Data, ServerError> r) { data = std::move(r); });
        ASSERT_TRUE(runMainUntil([&] { return token && data; })) << "no answer";
        if (!c.refused) {
            EXPECT_TRUE(*token) << token->error().description();
            EXPECT_TRUE(*data) << data->error().description();
            continue;
        }
        ASSERT_FALSE(*token);
        ASSERT_FALSE(*data);
        // The token road reports deserialization and the GraphQL road unknown, for the same
        // refused body.
        EXPECT_EQ(token->error().status(), Status::deserialization);
        EXPECT_EQ(data->error().status(), Status::unknown);
        for (const auto& description : {token->error().description(), data->error().description()}) {
            EXPECT_NE(description.find("nested deeper than 256 levels"), std::string::npos) << description;
            // Under 1000 characters, so a 100 000-level body is never quoted whole in the error.
            EXPECT_LT(description.size(), 1000u);
        }
        std::lock_guard lock(systemLinesMutex);
        // Log lines are held to the same bound as the descriptions.
        for (const auto& line : systemLines) EXPECT_LT(line.size(), 1000u);
    }
}

} // namespace
} // namespace plexa
