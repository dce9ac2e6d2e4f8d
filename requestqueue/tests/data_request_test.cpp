/*
 * Runs DataRequest against a loopback server that is started for each test. The tests cover which
 * status codes pass validation, the Date header taken from the platform clock, how parameters are
 * encoded for each method, failures for unusable URLs and closed ports, decoding answers into
 * data, JSON, objects and lists, and which thread releases the callbacks. Callbacks arrive on the
 * main run loop, so sendAndWait and the until lambda spin that loop until a callback sets its done
 * flag.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ranges>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/testing/ReleaseProbe.h"
#include "requestqueue/DataRequest.h"
#include "platform/testing/WaitBound.h"

namespace dossel {
namespace {

using namespace std::chrono_literals;

// The outcome of one send: the error, or nothing on success.
struct Outcome {
  bool done = false;
  std::optional<DosselError> error;
};

// Spins the main loop until either callback sets done. If the wait bound is reached first, the
// EXPECT flags it and the outcome comes back with done still false.
Outcome sendAndWait(DataRequest& request) {
  Outcome outcome;
  request.response([&] { outcome.done = true; },
                   [&](DosselError error) {
                     outcome.error = error;
                     outcome.done = true;
                   });
  platform::test::runMainUntil([&] { return outcome.done; });
  EXPECT_TRUE(outcome.done);
  return outcome;
}

struct Thing {
  std::string name;
  // This is the decoder response<T> uses. An object without a string "name" fails with "no name",
  // which the list and single-object cases check.
  static std::expected<Thing, std::string> init(const nlohmann::json& object) {
    if (!object.contains("name") || !object["name"].is_string()) return std::unexpected("no name");
    return Thing{object["name"].get<std::string>()};
  }
};

class DataRequestTest : public ::testing::Test {
 protected:
  test::LoopbackServer server_;
};

TEST_F(DataRequestTest, StatusIsCheckedAgainstTheAcceptableCodes) {
  struct Case {
    int status;
    std::optional<std::vector<int>> acceptable;  // none: the default 200 to 299
    std::optional<DosselError> error;
  };
  // iota's end is exclusive, so this list holds 200 through 499: 404 passes with it and 500 still
  // fails.
  auto upTo499 = std::views::iota(200, 500);
  const std::vector<int> wide(upTo499.begin(), upTo499.end());
  // The last case shows that a given list replaces the default range: 200 fails when only 201 is
  // accepted.
  const Case cases[] = {
      {200, std::nullopt, std::nullopt},
      {204, std::nullopt, std::nullopt},
      {404, std::nullopt, DosselError::invalidStatusCode(404)},
      {500, std::nullopt, DosselError::invalidStatusCode(500)},
      {404, wide, std::nullopt},
      {500, wide, DosselError::invalidStatusCode(500)},
      {200, std::vector<int>{201}, DosselError::invalidStatusCode(200)},
  };
  for (const auto& c : cases) {
    server_.answer("/status", c.status);
    auto request = DataRequest::make(Request::make(server_.url("/status"), RequestMethod::post));
    if (c.acceptable) {
      // validate returns the request itself, so calls can be chained.
      EXPECT_EQ(&request->validate(*c.acceptable), request.get());
    }
    EXPECT_EQ(sendAndWait(*request).error, c.error) << c.status;
  }
  auto chained = DataRequest::make(Request::make(server_.url("/status"), RequestMethod::get));
  // A range is accepted as well as a vector, and it is stored as the same 300 codes.
  chained->validate(std::views::iota(200, 500));
  EXPECT_EQ(chained->acceptableStatusCode(), wide);
}

TEST_F(DataRequestTest, EachSendStampsTheDateHeader) {
  // A manual clock fixes the send time so the header text is known. The clock is cleared after the
  // send so that later code uses real time.
  platform::Clock::setCurrent(std::make_shared<platform::ManualClock>(std::chrono::system_clock::from_time_t(1700000000)));
  auto request = Request::make(server_.url("/date"), RequestMethod::post);
  auto dataRequest = DataRequest::make(request);
  sendAndWait(*dataRequest);
  platform::Clock::setCurrent(nullptr);

  // The Date header is written into the caller's Request as well as onto the wire.
  EXPECT_EQ(request->headers(), (Headers{{"Date", "Tue, 14 Nov 2023 22:13:20 GMT"}}));
  ASSERT_EQ(server_.count(), 1u);
  EXPECT_EQ(server_.received()[0].headers.at("Date"), "Tue, 14 Nov 2023 22:13:20 GMT");
  // The epoch checks the format by itself: day name, two-digit day, month name, time and GMT.
  EXPECT_EQ(httpDate(std::chrono::system_clock::from_time_t(0)), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST_F(DataRequestTest, ParametersGoToTheQueryOrTheFormBodyByMethod) {
  const nlohmann::json params = {{"text", "a b&c"}, {"n", 3}, {"flag", true}, {"list", {"x", "y"}}};
  // Numbers and booleans become text, with true as "1", and an array becomes repeated fields whose
  // name ends in [].
  const std::multimap<std::string, std::string> expected = {
      {"text", "a b&c"}, {"n", "3"}, {"flag", "1"}, {"list[]", "x"}, {"list[]", "y"}};
  struct Case {
    RequestMethod method;
    bool inQuery;
  };
  // GET and DELETE put the parameters in the query. POST, PUT and PATCH put them in a form body
  // and leave the URL without a query.
  for (auto [method, inQuery] : {Case{RequestMethod::get, true}, Case{RequestMethod::delete_, true},
                                 Case{RequestMethod::post, false}, Case{RequestMethod::put, false},
                                 Case{RequestMethod::patch, false}}) {
    const std::string name(rawValue(method));
    auto request = Request::make(server_.url("/params"), method, params);
    auto urlRequest = request->asURLRequest();
    ASSERT_TRUE(urlRequest) << name;
    EXPECT_EQ(urlRequest->url.find('?') != std::string::npos, inQuery) << name;
    EXPECT_EQ(urlRequest->body.empty(), inQuery) << name;
    if (!inQuery) {
      EXPECT_EQ(urlRequest->headers.value("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8") << name;
    }
    sendAndWait(*DataRequest::make(request));
    // The server's params merge the query and form fields, so the same expected set holds for both
    // placements.
    EXPECT_EQ(server_.received().back().method, name);
    EXPECT_EQ(server_.received().back().params, expected) << name;
  }
  // No parameters leave the request as it is.
  auto plain = Request::make("https://example.com/a?b=1", RequestMethod::post);
  plain->setBody(Data{'x'});
  // With no parameters, the URL keeps its existing query and the body set by hand is sent
  // unchanged.
  EXPECT_EQ(plain->asURLRequest()->url, "https://example.com/a?b=1");
  EXPECT_EQ(plain->asURLRequest()->body, "x");
}

TEST_F(DataRequestTest, UnusableAddressesAndTransportFailures) {
  // A space in the path, no scheme, a non-HTTP scheme, no host and an empty string each fail with
  // the unknown kind.
  for (const char* url : {"http://127.0.0.1/with space", "127.0.0.1/path", "ftp://127.0.0.1/file", "http://", ""}) {
    auto outcome = sendAndWait(*DataRequest::make(Request::make(url, RequestMethod::get)));
    ASSERT_TRUE(outcome.error) << url;
    EXPECT_EQ(outcome.error->kind(), DosselError::Kind::unknown) << url;
  }
  // Nobody listens on the port of a server that has stopped.
  std::string closed;
  {
    // The server is destroyed at the end of this block, so nothing listens on its port when the
    // send goes out.
    test::LoopbackServer gone;
    closed = gone.url("/x");
  }
  auto outcome = sendAndWait(*DataRequest::make(Request::make(closed, RequestMethod::post)));
  ASSERT_TRUE(outcome.error);
  // Only a status error is ruled out here; the exact kind of a refused connection is not checked.
  EXPECT_NE(outcome.error->kind(), DosselError::Kind::invalidStatusCode);
}

TEST_F(DataRequestTest, AnswersAsDataJsonObjectsAndCollections) {
  server_.answer("/list", 200, R"([{"name":"a"},{"other":1},{"name":"c"}])");
  server_.answer("/object", 200, R"({"name":"solo"})");
  server_.answer("/empty", 204);
  auto dataRequest = [&](const char* path) { return DataRequest::make(Request::make(server_.url(path), RequestMethod::get)); };
  bool done = false;
  auto until = [&] {
    platform::test::runMainUntil([&] { return done; });
    ASSERT_TRUE(done);
    done = false;
  };
  auto failed = [&](DosselError error) {
    ADD_FAILURE() << error.description();
    done = true;
  };

  std::vector<Thing> things;
  // The entry without a name is skipped rather than failing the list, so two of the three entries
  // decode.
  dataRequest("/list")->response<std::vector<Thing>>([&](std::vector<Thing> got) { things = got; done = true; }, failed);
  until();
  ASSERT_EQ(things.size(), 2u);
  EXPECT_EQ(things[0].name, "a");
  EXPECT_EQ(things[1].name, "c");

  // A single object asked for as a list gives an empty list, not an error.
  dataRequest("/object")->response<std::vector<Thing>>([&](std::vector<Thing> got) { things = got; done = true; }, failed);
  until();
  EXPECT_TRUE(things.empty());

  std::optional<Thing> thing;
  dataRequest("/object")->response<Thing>([&](Thing got) { thing = got; done = true; }, failed);
  until();
  EXPECT_EQ(thing->name, "solo");

  std::optional<DosselError> error;
  // A list asked for as one object fails as a serialization error that carries the decoder's "no
  // name" message.
  dataRequest("/list")->response<Thing>([&](Thing) { done = true; },
                                        [&](DosselError e) {
                                          error = e;
                                          done = true;
                                        });
  until();
  EXPECT_EQ(error, DosselError::serialization("no name"));

  // data is preset to a value, so a callback that never replaced it would be caught.
  std::optional<Data> data = Data{'x'};
  // A 204 with an empty body gives none.
  dataRequest("/empty")->responseData([&](std::optional<Data> got) { data = got; done = true; }, failed);
  until();
  EXPECT_FALSE(data);

  nlohmann::json json;
  dataRequest("/object")->responseJSON([&](nlohmann::json got) { json = got; done = true; }, failed);
  until();
  EXPECT_EQ(json, (nlohmann::json{{"name", "solo"}}));
}

// What a caller's callbacks hold (a screen, its overlay) is released on the
// main queue that runs them, whichever of the two is called: the callbacks
// are handed on, never copied, so no owner is left on the worker that read
// the answer.
TEST_F(DataRequestTest, CallbacksAreReleasedOnTheMainQueue) {
  using platform::testing::ReleaseProbe;
  server_.answer("/ok", 200, R"({"name":"a"})");
  server_.answer("/refused", 500);
  for (const char* path : {"/ok", "/refused"}) {
    SCOPED_TRACE(path);
    ReleaseProbe onSuccess, onError;
    // The records are taken before the probes are moved into the lambdas, so the counts stay
    // readable after the probes are gone.
    const auto success = onSuccess.record(), error = onError.record();
    bool done = false;
    DataRequest::make(Request::make(server_.url(path), RequestMethod::get))
        ->responseJSON([&done, probe = std::move(onSuccess)](nlohmann::json) { done = true; },
                       [&done, probe = std::move(onError)](DosselError) { done = true; });
    // Waits until every copy plus the moved probe has been released. The loop then requires that
    // no copy was made and nothing was released off the main thread, for both callbacks, whichever
    // one ran.
    ASSERT_TRUE(platform::test::runMainUntil(
        [&] { return done && success->released == success->copies + 1 && error->released == error->copies + 1; }));
    for (const auto& record : {success, error}) {
      EXPECT_EQ(record->copies, 0);
      EXPECT_EQ(record->releasedOffMain, 0);
    }
  }
}

}  // namespace
}  // namespace dossel
