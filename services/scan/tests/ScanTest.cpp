/*
 * Tests the scan value types without any network. Scan equality depends on the quorb, the thing,
 * the bindings and the cover fields; it ignores the date, the error, the event id, the user id and
 * the cache flag. The local quorb picture exists only once an event id is set.
 * ScenarioResponseOptions behaves as a bit set with fixed raw values. ScenarioError has alert
 * texts, an override hook, mapping from server type strings, and a JSON form that survives a round
 * trip.
 */
#include <gtest/gtest.h>

#include "services/common/CachePolicy.h"
#include "services/common/tests/TestHome.h"
#include "services/scan/Scan.h"
#include "services/scan/ScenarioResponseOptions.h"

namespace plexa {
namespace {

// The default thing for every scan here, so two scans differ only in what a test changes on
// purpose.
std::shared_ptr<Thing> pump(std::string name = "Pump")
{
    return Thing::init("rq:thing:1", "ws1", LocalizedAttribute<std::string>("rq:name", std::move(name)), std::nullopt);
}

std::shared_ptr<Scan> scan(std::shared_ptr<Thing> thing = pump(), std::optional<std::string> bindings = "[]")
{
    // Builds the reference scan: quorb code "4abcdefgh" with picture and external id, both cover
    // files, bindings "[]" by default, and the current time.
    return Scan::init(Quorb("4abcdefgh", "https://img.test/q?format=png", "e1"), platform::URL::parse("https://x.test/d.json"),
                      "dd", platform::URL::parse("https://x.test/t.html"), "tt", std::move(bindings), "[]",
                      std::move(thing), std::chrono::system_clock::now(), std::nullopt);
}

TEST(ScanTest, EqualityIgnoresDateErrorAndHistoryFields)
{
    const auto first = scan();
    // Same cover, bindings and quorb as first, but a fresh thing, a date an hour later and an
    // error, so equality must look past all three.
    const auto later = Scan::init(first->quorb(), first->coverDesignUrl(), first->coverDesignMd5(), first->coverTemplateUrl(),
                                  first->coverTemplateMd5(), first->bindings(), first->coverSources(), pump(),
                                  first->date() + std::chrono::hours(1), ScenarioError::noCoverDesign());
    later->setEventId("7");
    later->setUserId("u");
    later->setFromCache(true);
    EXPECT_TRUE(*first == *later);

    // A null thing differs from a present one in both directions, and two null things compare
    // equal.
    EXPECT_FALSE(*first == *scan(nullptr));
    EXPECT_FALSE(*scan(nullptr) == *first);
    EXPECT_TRUE(*scan(nullptr) == *scan(nullptr));
    EXPECT_FALSE(*first == *scan(pump("Valve")));
    // Absent bindings and bindings "[1]" both differ from "[]", so bindings are compared as exact
    // text.
    EXPECT_FALSE(*first == *scan(pump(), std::nullopt));
    EXPECT_FALSE(*first == *scan(pump(), "[1]"));
    // Same code but a quorb built without picture or external id: the quorb's other fields take
    // part in equality.
    const auto otherTag = Scan::init(Quorb("4abcdefgh"), first->coverDesignUrl(), first->coverDesignMd5(),
                                     first->coverTemplateUrl(), first->coverTemplateMd5(), first->bindings(),
                                     first->coverSources(), pump(), first->date(), std::nullopt);
    EXPECT_FALSE(*first == *otherTag);
}

class ScanPictureTest : public testing::TestHome {};

TEST_F(ScanPictureTest, LocalPictureNeedsAnEventId)
{
    const auto made = scan();
    EXPECT_FALSE(made->userId());
    EXPECT_FALSE(made->eventId());
    EXPECT_FALSE(made->fromCache());
    EXPECT_FALSE(made->localQuorbImageURL());
    EXPECT_FALSE(made->localQuorbImagePath());
    made->setEventId("42");
    EXPECT_EQ(made->localQuorbImageURL(), home / "Documents" / "quorbs" / "42.png");
    EXPECT_EQ(made->localQuorbImagePath(), "file://" + (home / "Documents/quorbs/42.png").string());
}

TEST(ScenarioResponseOptionsTest, SetAlgebra)
{
    using O = ScenarioResponseOptions;
    struct Case {
        O value;
        std::int64_t raw;
    };
    // These raw values pin down the bits: withThingMetadata 1, withQuorbNode 2, withQuorbImage 6,
    // withQuorbExternalId 10, all 15. For example 6 ^ 10 = 12 and 15 minus 6 = 9.
    const std::vector<Case> cases = {
        {O(), 0},
        {O::withQuorbImage & O::withQuorbExternalId, O::withQuorbNode.rawValue},
        {O{O::withQuorbImage, O::withQuorbExternalId, O::withThingMetadata}, O::all.rawValue},
        {O::withQuorbImage | O::withThingMetadata, 7},
        {O::withQuorbImage ^ O::withQuorbExternalId, 12},
        {O::all - O::withQuorbImage, 9},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.rawValue, c.raw);
    // Image and external id both include the node bit (6 & 10 = 2), but the node alone does not
    // contain either.
    EXPECT_TRUE(O::withQuorbImage.contains(O::withQuorbNode));
    EXPECT_TRUE(O::withQuorbExternalId.contains(O::withQuorbNode));
    for (const auto option : {O::withThingMetadata, O::withQuorbNode, O::withQuorbImage, O::withQuorbExternalId})
        EXPECT_TRUE(O::all.contains(option));
    EXPECT_FALSE(O::withQuorbNode.contains(O::withQuorbImage));

    O set = O::withQuorbImage;
    // remove returns the intersection it took out: 6 & 10 = 2, the node option. That leaves 6
    // without 10, which is 4.
    EXPECT_EQ(set.remove(O::withQuorbExternalId), O::withQuorbNode);
    EXPECT_EQ(set.rawValue, 4);
    // Removing metadata (bit 1) from 4 finds nothing and returns nullopt. Inserting 4 again
    // reports false because the set already holds it.
    EXPECT_EQ(set.remove(O::withThingMetadata), std::nullopt);
    EXPECT_FALSE(set.insert(O(4)));
    EXPECT_TRUE(set.insert(O::withThingMetadata));
    // update returns the part already present: 5 & 6 = 4. The set becomes 5 | 6 = 7.
    EXPECT_EQ(set.update(O::withQuorbImage), O(4));
    EXPECT_EQ(set, O(7));
    EXPECT_NE(CachePolicy::fetchIgnoringCacheData, CachePolicy::returnCacheDataAndFetch);
}

TEST(ScenarioErrorTest, AlertTextsAndOverride)
{
    // Only the server timeout case has a title. The local kinds give an empty title and a fixed
    // message.
    const std::vector<std::pair<ScenarioError, AlertMessages>> cases = {
        {ScenarioError::server(ServerError(ServerError::ServerErrorStatus::timedOut)), {"No connection", "Connection timed out"}},
        {ScenarioError::noCoverTemplate(), {"", "No cover template"}},
        {ScenarioError::noCoverDesign(), {"", "No cover design"}},
        {ScenarioError::quorbNotRecognize(),
         {"", "This quorb is not recognized, please verify that the quorb scanned is belong to the current connected "
              "tenant or user."}},
    };
    for (const auto& [error, texts] : cases) EXPECT_EQ(error.localizedAlertMessages(), texts) << error.description();
    // The override replaces the texts only for noCoverTemplate. Returning nullopt falls back to
    // the built-in texts, as the next two checks show.
    const auto override_ = [](const ScenarioError& error) -> std::optional<AlertMessages> {
        if (error.kind() == ScenarioError::ScenarioErrorStatus::noCoverTemplate) return AlertMessages{"T", "M"};
        return std::nullopt;
    };
    EXPECT_EQ(ScenarioError::noCoverTemplate().localizedAlertMessages(override_), (AlertMessages{"T", "M"}));
    EXPECT_EQ(ScenarioError::noCoverDesign().localizedAlertMessages(override_).message, "No cover design");

    // Server type strings map to error kinds: the unrecognized-quorb type maps to its own kind,
    // and access-denied maps to a server error with status unauthorized.
    EXPECT_EQ(ScenarioError::init("rq:type#quorb-not-recognize-exception"), ScenarioError::quorbNotRecognize());
    EXPECT_EQ(ScenarioError::init("rq:type#access-denied-exception"),
              ScenarioError::server(ServerError(ServerError::ServerErrorStatus::unauthorized)));
    // serverError() is present only for the server kind.
    EXPECT_FALSE(ScenarioError::noCoverTemplate().serverError());
    EXPECT_FALSE(ScenarioError::noCoverDesign().serverError());
    EXPECT_FALSE(ScenarioError::quorbNotRecognize().serverError());
    EXPECT_EQ(ScenarioError::init(ServerError(ServerError::ServerErrorStatus::noConnection)).serverError()->status(),
              ServerError::ServerErrorStatus::noConnection);
}

TEST(ScenarioErrorTest, StoredFormRoundTrip)
{
    // The stored form is {"status": kind}. A server error also nests its own {"status": ...} under
    // "serverError".
    EXPECT_EQ(ScenarioError::noCoverDesign().toJSON(), nlohmann::json({{"status", "noCoverDesign"}}));
    const auto server = ScenarioError::server(ServerError(ServerError::ServerErrorStatus::noConnection));
    EXPECT_EQ(server.toJSON(), nlohmann::json({{"status", "server"}, {"serverError", {{"status", "noConnection"}}}}));
    for (const auto& error : {ScenarioError::noCoverTemplate(), ScenarioError::noCoverDesign(),
                              ScenarioError::quorbNotRecognize(), server}) {
        // Dumping to text and parsing back must give an equal error for each kind.
        const auto decoded = ScenarioError::fromJSON(nlohmann::json::parse(error.toJSON().dump()));
        ASSERT_TRUE(decoded) << error.description();
        EXPECT_EQ(*decoded, error);
    }
    // Rejected forms: an unknown kind, a non-string status, no status, a server kind without
    // "serverError", and an unknown nested server status.
    for (const auto& bad : {nlohmann::json({{"status", "other"}}), nlohmann::json({{"status", 1}}), nlohmann::json::object(),
                            nlohmann::json({{"status", "server"}}),
                            nlohmann::json({{"status", "server"}, {"serverError", {{"status", "nope"}}}})})
        EXPECT_FALSE(ScenarioError::fromJSON(bad)) << bad.dump();
}

} // namespace
} // namespace plexa
