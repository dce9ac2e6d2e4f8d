/*
 * Checks ServerError: how a server's error type text picks a status and how quota details are read
 * from the accompanying JSON. It also checks the exact alert title and message for every status
 * and an override consulted before the built-in texts. Finally it covers a JSON form that keeps
 * only the status name, and wrapping a ServerError in itself. Described is a fixed Error used as
 * the underlying error where a message quotes one.
 */
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/common/ServerError.h"

namespace plexa {
namespace {

using nlohmann::json;
using Status = ServerError::ServerErrorStatus;

// If ServerError stops satisfying either concept, the build fails rather than a test.
static_assert(RQableError<ServerError>);
static_assert(AlertableError<ServerError>);

class Described final : public Error {
public:
    // Distinct texts for the two descriptions show which one each alert quotes.
    std::string description() const override { return "described"; }
    std::string localizedDescription() const override { return "localized"; }
};

TEST(ServerErrorTest, ErrorTypeTextsGiveTheirCases)
{
    struct Case {
        std::string type;
        Status status;
    };
    // Type texts match exactly: a change of case, a trailing space or empty text all give unknown.
    // Unknown carries no underlying error and alerts as "Unknown error" with an empty message.
    const std::vector<Case> cases = {
        {"rq:type#access-denied-exception", Status::unauthorized},
        {"rq:type#internal-error-exception", Status::internalServerError},
        {"rq:type#exceeded-quotas-exception", Status::quotaExceeded},
        {"RQ:TYPE#ACCESS-DENIED-EXCEPTION", Status::unknown},
        {"RQ:TYPE#access-denied-exception", Status::unknown},
        {"rq:type#access-denied-exception ", Status::unknown},
        {"", Status::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const auto error = ServerError::init(c.type, json{{"type", c.type}});
        EXPECT_EQ(error.status(), c.status);
        if (c.status == Status::unknown) {
            EXPECT_EQ(error.underlyingError(), nullptr);
            EXPECT_EQ(error.localizedAlertMessages(), (AlertMessages{"Unknown error", ""}));
        }
    }
}

TEST(ServerErrorTest, QuotaMessageWithAndWithoutParameters)
{
    // Quota fields come from quotaType's name and id and from quotaRemaining and quotaLimit. The
    // message reads name(id), then remaining of limit.
    const auto full = ServerError::init("rq:type#exceeded-quotas-exception",
                                        json{{"quotaType", {{"name", "documents"}, {"id", "q1"}}},
                                             {"quotaRemaining", 0},
                                             {"quotaLimit", 10}});
    EXPECT_EQ(full.quota(), (ServerError::Quota{"documents", "q1", 0, 10}));
    EXPECT_EQ(full.localizedAlertMessages(),
              (AlertMessages{"Quota exceeded", "Quota for resource documents(q1) is exceeded. 0 remaining of 10"}));

    // Without JSON every field is empty or zero, and the message is still formatted around them.
    const auto empty = ServerError::init("rq:type#exceeded-quotas-exception");
    EXPECT_EQ(empty.quota(), (ServerError::Quota{"", "", 0, 0}));
    EXPECT_EQ(empty.localizedAlertMessages().message, "Quota for resource () is exceeded. 0 remaining of 0");

    // Entries of the wrong kind fall back one by one.
    const auto wrong = ServerError::init("rq:type#exceeded-quotas-exception",
                                         json{{"quotaType", "documents"}, {"quotaRemaining", "3"}, {"quotaLimit", 7}});
    // quotaType given as a string leaves name and id empty, and quotaRemaining as the string "3"
    // gives 0, while the numeric limit 7 is kept.
    EXPECT_EQ(wrong.quota(), (ServerError::Quota{"", "", 0, 7}));
}

TEST(ServerErrorTest, AllAlertPairsAreByteExact)
{
    const auto underlying = std::make_shared<Described>();
    struct Case {
        ServerError error;
        std::string title;
        std::string message;
    };
    // Cases follow the status enumeration, since each index is checked against its status value.
    // Serialization and deserialization quote the underlying error's description; unknown quotes
    // its localized description.
    const std::vector<Case> cases = {
        {ServerError(Status::notFound), "Not found", "Ressources notFound"},
        {ServerError(Status::badCredntial), "Bad credential", "Bad credential"},
        {ServerError(Status::unauthorized), "Unauthorize", "Your are not authorize to do this action..."},
        {ServerError(Status::sessionExpired), "Unauthorize", "Your session has been expired..."},
        {ServerError(Status::forbidden), "Forbiden", "Access forbiden"},
        {ServerError::badRequest(Bytes{'x'}), "Bad credential", "Request error"},
        {ServerError(Status::internalServerError), "Internal server error", "Internal server error"},
        {ServerError(Status::noConnection), "No connection", "No connection avalaible"},
        {ServerError(Status::timedOut), "No connection", "Connection timed out"},
        {ServerError(Status::cancelled), "Request cancelled", "The request has been cancelled"},
        {ServerError(Status::sslUntrusted), "SSL untrusted", "The request is make with untrusted ssl connection"},
        {ServerError::serialization(underlying), "JSON Serialization", "JSON serialization error : described"},
        {ServerError::deserialization(underlying), "JSON deSerialization", "JSON deserialization error : described"},
        {ServerError::quotaExceeded("n", "i", 2, 5), "Quota exceeded", "Quota for resource n(i) is exceeded. 2 remaining of 5"},
        {ServerError(Status::emptyResponse), "No response", "No response receive."},
        {ServerError::unknown(underlying), "Unknown error", "localized"},
    };
    // Adding a status needs a case at its position and this count raised, or every later index
    // would shift.
    ASSERT_EQ(cases.size(), 16u);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(ServerError::statusName(c.error.status()));
        EXPECT_EQ(static_cast<size_t>(c.error.status()), i);
        EXPECT_EQ(c.error.localizedAlertMessages(), (AlertMessages{c.title, c.message}));
    }
}

TEST(ServerErrorTest, OverrideIsConsultedFirst)
{
    const ServerError timedOut(Status::timedOut);
    int calls = 0;
    // Returning nothing falls back to the built-in texts, and the counter shows the override ran
    // exactly once.
    const auto nothing = [&](const ServerError&) -> std::optional<AlertMessages> {
        ++calls;
        return std::nullopt;
    };
    EXPECT_EQ(timedOut.localizedAlertMessages(nothing), (AlertMessages{"No connection", "Connection timed out"}));
    EXPECT_EQ(calls, 1);

    const auto custom = [](const ServerError& error) -> std::optional<AlertMessages> {
        if (error.status() == Status::timedOut)
            return AlertMessages{"Slow", "Try again"};
        return std::nullopt;
    };
    EXPECT_EQ(timedOut.localizedAlertMessages(custom), (AlertMessages{"Slow", "Try again"}));
    // Statuses the override does not handle keep their built-in texts.
    EXPECT_EQ(ServerError(Status::forbidden).localizedAlertMessages(custom).title, "Forbiden");
}

TEST(ServerErrorTest, CodedFormIsTheStatusNameOnly)
{
    // Indexed by status value, each name is the enumerator's name with its case.
    const std::vector<std::string> names = {
        "notFound",
        "badCredntial",
        "unauthorized",
        "sessionExpired",
        "forbidden",
        "badRequest",
        "internalServerError",
        "noConnection",
        "timedOut",
        "cancelled",
        "sslUntrusted",
        "serialization",
        "deserialization",
        "quotaExceeded",
        "emptyResponse",
        "unknown",
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const ServerError error(static_cast<Status>(i));
        EXPECT_EQ(error.toJSON(), (json{{"status", names[i]}}));
        const auto decoded = ServerError::fromJSON(error.toJSON());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->status(), error.status());
    }

    const auto badRequest = ServerError::fromJSON(ServerError::badRequest(Bytes{'b', 'o', 'd', 'y'}).toJSON());
    ASSERT_TRUE(badRequest.has_value());
    // Only the status survives the round trip: the badRequest body comes back as std::nullopt, and
    // quota values never reach the JSON.
    EXPECT_EQ(*badRequest, ServerError::badRequest(std::nullopt));
    EXPECT_EQ(ServerError::quotaExceeded("n", "i", 1, 2).toJSON(), (json{{"status", "quotaExceeded"}}));

    const auto serialization = ServerError::fromJSON(json{{"status", "serialization"}});
    ASSERT_TRUE(serialization.has_value());
    // Decoding serialization supplies an underlying error of its own: a ServerError with unknown
    // status and nothing beneath it.
    const auto carried = std::dynamic_pointer_cast<const ServerError>(serialization->underlyingError());
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->status(), Status::unknown);
    EXPECT_EQ(carried->underlyingError(), nullptr);

    // An object without status, a name in the wrong case, a numeric status and a bare string all
    // fail to decode.
    for (const json& bad : {json::object(), json{{"status", "NotFound"}}, json{{"status", 0}}, json("notFound")}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_FALSE(ServerError::fromJSON(bad).has_value());
    }
}

TEST(ServerErrorTest, WrapsItself)
{
    const auto error = ServerError::badRequest(Bytes{1});
    // init from a ServerError and serverError() both give back an equal error.
    EXPECT_EQ(ServerError::init(error), error);
    EXPECT_EQ(error.serverError(), error);
}

} // namespace
} // namespace plexa
