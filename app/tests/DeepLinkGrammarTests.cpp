/*
 * Checks how the two link grammars resolve URL strings through URIResolver. Each table pairs a
 * link with the expected HalvaneURI or CorvaneURI case, or with the URITypeError it must give, and
 * compares the whole result with EXPECT_EQ. Further tests pin down the editable flag and the JSON
 * filter and sort parameters of a things link. The last checks that the Corvane scheme is read
 * from the main bundle at each use, swapping the bundle and putting it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "Components/DeepLinks/CorvaneURI.h"
#include "Components/DeepLinks/HalvaneURI.h"
#include "platform/foundation/Bundle.h"
#include "services/common/URIResolver.h"

namespace halvane {
namespace {

using plexa::URITypeError;
using LinkAttributes = std::map<std::string, std::string>;
using LinkTexts = std::vector<std::string>;

// A link and its whole expected result, value or error, so one table covers both outcomes.
struct HalvaneCase {
  const char* link;
  std::expected<HalvaneURI, URITypeError> expected;
};

// Builds the pairing case. The arguments are workspace first, then code, which is the reverse of
// their order inside q.
HalvaneURI halvanePairing(std::string workspace, std::string vxcode) { return HalvaneURI::Pairing{std::move(workspace), std::move(vxcode)}; }
HalvaneURI halvaneList(std::string title, LinkAttributes attributes) { return HalvaneURI::List{std::move(title), std::move(attributes)}; }
// missingKey is for a parameter absent from the query, and emptyKey is for one given with no
// value.
std::unexpected<URITypeError> missingKey(const char* key) { return std::unexpected(URITypeError::missingParameter(key)); }
std::unexpected<URITypeError> emptyKey(const char* key) { return std::unexpected(URITypeError::emptyParameter(key)); }
// The error every refused tenant gives in both tables. The check runs on the decoded value, so
// a%2Eb fails as a.b. A dot, slash, underscore, space, leading hyphen or ".." fails, while an
// inner hyphen or an empty tenant passes.
const std::unexpected<URITypeError> linkTenantRefused(URITypeError::invalidParameter("tenant", "The tenant must be a host name label."));

// The first occurrence of a repeated key is used: id=f1&id=f2 gives f1, and a bare q before
// q=abc,w1 makes q empty. A present q wins over vxcode and workspaceId, and only q is checked for
// emptiness, so an empty vxcode and workspaceId still pair.
TEST(HalvaneURITest, WorkedLinks) {
  const HalvaneURI form = HalvaneURI::Form{"f1", "t1", "halvane"};
  // List values split on semicolons into keys and values. The first of a repeated key stays, and
  // entries that do not read as a key and value are dropped. Values are decoded once more, so
  // %2520 becomes a space and %25zz loses its entry. Without a title or values parameter, the
  // link's path stands in for it, leading slash kept.
  const HalvaneCase cases[] = {
      {"halvane://pairing?q=abc,w1", halvanePairing("w1", "abc")},
      {"halvane://pairing?vxcode=abc&workspaceId=w1", halvanePairing("w1", "abc")},
      {"halvane://pairing?q=abc,w1,x9", halvanePairing("w1", "abc")},
      {"halvane://pairing?q=abc,", halvanePairing("", "abc")},
      {"halvane://pairing?q=&vxcode=abc&workspaceId=w1", emptyKey("q")},
      {"halvane://pairing?q&q=abc,w1", emptyKey("q")},
      {"halvane://pairing?workspaceId=w1", missingKey("vxcode")},
      {"halvane://pairing?vxcode=abc", missingKey("workspaceId")},
      {"halvane://pairing?vxcode=&workspaceId=", halvanePairing("", "")},
      {"halvane://list?title=abc&values=a=1;b=2;a=3", halvaneList("abc", {{"a", "1"}, {"b", "2"}})},
      {"halvane://list?title=abc&values=a==1;;=2;b=1=2;c", halvaneList("abc", {{"a", "1"}})},
      {"halvane://list?title=abc&values=k%2520x=v", halvaneList("abc", {{"k x", "v"}})},
      {"halvane://list?title=abc&values=k%25zz=v", halvaneList("abc", {})},
      {"halvane://list/abc?values=a=1", halvaneList("/abc", {{"a", "1"}})},
      {"halvane://list/a=1?title=abc", halvaneList("abc", {{"/a", "1"}})},
      {"halvane://list?values=a=1", halvaneList("", {{"a", "1"}})},
      {"halvane://list?title=abc", halvaneList("abc", {})},
      {"halvane://form?id=f1&thingId=t1&tenant=halvane", form},
      {"halvane://form?id=f1&id=f2&thingId=t1&tenant=halvane", form},
      {"halvane://form?tenant=halvane", missingKey("id")},
      {"halvane://servicebook?thingId=t1&tenant=halvane&formLabels=a,,b",
       HalvaneURI(HalvaneURI::ServiceBook{"t1", std::nullopt, "halvane", LinkTexts{"a", "", "b"}})},
      {"halvane://servicebook?thingId=t1&tenant=halvane&thingName",
       HalvaneURI(HalvaneURI::ServiceBook{"t1", std::nullopt, "halvane", std::nullopt})},
      {"halvane://servicebook?tenant=halvane", missingKey("thingId")},
      {"halvane://settings", std::unexpected(URITypeError::hostNotCompatible("settings"))},
      {"halvane:", std::unexpected(URITypeError::hostNotCompatible(""))},
      {"corvane://form?id=f1&thingId=t1&tenant=halvane", std::unexpected(URITypeError::wrong())},
      // A one-piece "q" names no workspace; a tenant becomes a host label.
      {"halvane://pairing?q=abc",
       std::unexpected(URITypeError::invalidParameter(
           "q", "The q parameter must hold the tag code and the workspace, separated by a comma."))},
      {"halvane://form?id=f1&thingId=t1&tenant=evil.example/", linkTenantRefused},
      {"halvane://form?id=f1&thingId=t1&tenant=-halvane", linkTenantRefused},
      {"halvane://form?id=f1&thingId=t1&tenant=", HalvaneURI(HalvaneURI::Form{"f1", "t1", ""})},
      {"halvane://servicebook?thingId=t1&tenant=a%2Eb", linkTenantRefused},
      {"halvane://servicebook?thingId=t1&tenant=halvane-2&thingName=Pump%201",
       HalvaneURI(HalvaneURI::ServiceBook{"t1", "Pump 1", "halvane-2", std::nullopt})},
  };
  // Each result is compared whole, so a wrong case, field or error text fails, and the link is
  // printed with the failure.
  for (const auto& c : cases) EXPECT_EQ(plexa::URIResolver<HalvaneURI>::resolve(c.link), c.expected) << c.link;
}

struct CorvaneCase {
  const char* link;
  std::expected<CorvaneURI, URITypeError> expected;
};

// A Thing with id abc in tenant t1; only the modules list and the editable flag vary between rows.
CorvaneURI corvaneThing(std::optional<LinkTexts> modules, bool editable) {
  return CorvaneURI::Thing{"abc", "t1", std::move(modules), std::nullopt, std::nullopt, editable, std::nullopt};
}

// A generic link decodes its path and joins the link's own query with &, so page%3Fa%3D1 plus b=2
// becomes page?a=1&b=2. A webhook keeps only the path and defaults to GET. Pairing thingLabels and
// servicebook formLabels drop empty entries here, while thing modules keeps them.
TEST(CorvaneURITest, WorkedLinks) {
  // Given for a generic link with no path and for one whose path does not decode.
  const auto invalidPath = std::unexpected(URITypeError::invalidParameter("path", "The url path given is not valid or empty."));
  // A filter of {} reads as an empty ThingFilter, while x9 gives no filter rather than an error. A
  // pairing given through q takes no thingLabels.
  const CorvaneCase cases[] = {
      {"corvane://generic/page%3Fa%3D1?b=2", CorvaneURI(CorvaneURI::Generic{"page?a=1&b=2"})},
      {"corvane://generic", invalidPath},
      {"corvane://webhook/page?b=2", CorvaneURI(CorvaneURI::Webhook{*platform::URLComponents::parse("page"), "GET"})},
      {"corvane://pairing?vxcode=abc&workspaceId=w1&thingLabels=a,,b%2520c",
       CorvaneURI(CorvaneURI::Pairing{"w1", "abc", LinkTexts{"a", "b c"}})},
      {"corvane://pairing?q=abc,w1&thingLabels=a", CorvaneURI(CorvaneURI::Pairing{"w1", "abc", std::nullopt})},
      {"corvane://things?workspaceId=w1&filter=%7B%7D&pairing=abc&title=x9",
       CorvaneURI(CorvaneURI::Things{"w1", plexa::ThingFilter(), std::nullopt, "abc", "x9"})},
      {"corvane://things?workspaceId=w1&filter=x9",
       CorvaneURI(CorvaneURI::Things{"w1", std::nullopt, std::nullopt, std::nullopt, std::nullopt})},
      {"corvane://things?filter=%7B%7D", missingKey("workspaceId")},
      {"corvane://document?p=a/b&bucket=x9",
       CorvaneURI(CorvaneURI::Document{"a/b", std::nullopt, std::nullopt, plexa::Bucket::custom("x9")})},
      {"corvane://document/a/b", CorvaneURI(CorvaneURI::Document{"/a/b", std::nullopt, std::nullopt, std::nullopt})},
      {"corvane://folder?path=a&tenant=t1", CorvaneURI(CorvaneURI::Folder{"a", "t1", std::nullopt})},
      {"corvane://folder?path=a", missingKey("tenant")},
      {"corvane://servicebook?thingId=t1&tenant=x9&formLabels=a,,b",
       CorvaneURI(CorvaneURI::ServiceBook{"t1", std::nullopt, "x9", LinkTexts{"a", "b"}})},
      {"corvane://thing?id=abc&tenant=t1&modules=a,,b", corvaneThing(LinkTexts{"a", "", "b"}, false)},
      {"corvane://thing?id=abc&tenant=t1&editable=yes", corvaneThing(std::nullopt, true)},
      {"corvane://thing?tenant=t1", missingKey("id")},
      {"corvane://scanner?callback=abc", CorvaneURI(CorvaneURI::Scanner{"abc", std::nullopt})},
      {"corvane://scanner?description=abc", missingKey("callback")},
      // A generic link keeps its "?" even when neither link has a query.
      {"corvane://generic/page", CorvaneURI(CorvaneURI::Generic{"page?"})},
      {"corvane://generic/%25zz", invalidPath},
      {"corvane://pairing?q=abc",
       std::unexpected(URITypeError::invalidParameter(
           "q", "The q parameter must hold the tag code and the workspace, separated by a comma."))},
      {"corvane://thing?id=abc&tenant=evil.example", linkTenantRefused},
      {"corvane://folder?path=a&tenant=a/b", linkTenantRefused},
      {"corvane://document?p=a&tenant=..", linkTenantRefused},
      {"corvane://form?id=f1&thingId=t1&tenant=x_y", linkTenantRefused},
      {"corvane://servicebook?thingId=t1&tenant=a%20b", linkTenantRefused},
      {"corvane://document?p=a&tenant=", CorvaneURI(CorvaneURI::Document{"a", std::nullopt, "", std::nullopt})},
      {"halvane://form?id=f1&thingId=t1&tenant=t1", std::unexpected(URITypeError::wrong())},
      {"corvane://list?title=abc", std::unexpected(URITypeError::hostNotCompatible("list"))},
  };
  for (const auto& c : cases) EXPECT_EQ(plexa::URIResolver<CorvaneURI>::resolve(c.link), c.expected) << c.link;
}

// Every value yields a Thing and only its flag changes. In the table, yes, 1, true and Y are true,
// and a decoded " -007" is true because a leading space and sign before a nonzero number are
// passed over. +0, no, 0, maybe, an empty value and no parameter are false.
TEST(CorvaneURITest, EditableIsAlwaysReadAsAFlag) {
  const std::pair<const char*, bool> cases[] = {
      {"&editable=yes", true}, {"&editable=1", true},   {"&editable=no", false}, {"&editable=0", false},
      {"&editable=", false},   {"", false},             {"&editable=true", true}, {"&editable=%20-007", true},
      {"&editable=+0", false}, {"&editable=Y", true},   {"&editable=maybe", false}};
  for (const auto& [suffix, editable] : cases) {
    const auto link = std::string("corvane://thing?id=abc&tenant=t1") + suffix;
    const auto resolved = plexa::URIResolver<CorvaneURI>::resolve(link);
    ASSERT_TRUE(resolved) << link;
    EXPECT_EQ(std::get<CorvaneURI::Thing>(resolved->value()).editable, editable) << link;
  }
}

// 86400 seconds after the 2001 reference is one day, giving 2 January 2001. The title is decoded
// twice, so %2520 becomes a space.
TEST(CorvaneURITest, ThingFilterAndSortsFromJSON) {
  // Dates are seconds since 1 January 2001; sorts are an array of orders.
  const auto resolved = plexa::URIResolver<CorvaneURI>::resolve(
      "corvane://things?workspaceId=w1&filter=%7B%22creationDate_gt%22:86400,%22labels_in%22:%5B%22a%22%5D%7D"
      "&sort=%5B%7B%22uniqueId%22:%22DESC%22%7D,%7B%22name%22:%22ASC%22%7D%5D&title=Pump%2520list");
  ASSERT_TRUE(resolved);
  const auto& things = std::get<CorvaneURI::Things>(resolved->value());
  ASSERT_TRUE(things.filter);
  using namespace std::chrono;
  EXPECT_EQ(things.filter->creationDate_gt(), plexa::TimePoint(sys_days{year{2001} / January / 2}));
  EXPECT_EQ(things.filter->labels_in(), LinkTexts{"a"});
  // Sort orders keep the array's order: uniqueId descending comes before name ascending.
  EXPECT_EQ(things.sorts, (std::vector{plexa::ThingSort::uniqueId(plexa::SortableDirection::desc),
                                       plexa::ThingSort::name(plexa::SortableDirection::asc)}));
  EXPECT_EQ(things.title, "Pump list");

  // Dates the clock holds, more than 292 years from 2001 (the reach of its
  // count of nanoseconds), are read; dates past its ends are no filter.
  const struct {
    const char* seconds;
    std::optional<plexa::TimePoint> date;
  } far[] = {
      {"-10000000000", system_clock::from_time_t(978'307'200 - 10'000'000'000)},  // 11 February 1684
      {"-20000000000", std::nullopt},
      {"1e300", std::nullopt},
  };
  for (const auto& c : far) {
    SCOPED_TRACE(c.seconds);
    const auto read = plexa::URIResolver<CorvaneURI>::resolve(
        std::string("corvane://things?workspaceId=w1&filter=%7B%22creationDate_gt%22:") + c.seconds + "%7D");
    ASSERT_TRUE(read);
    const auto& filter = std::get<CorvaneURI::Things>(read->value()).filter;
    // A date out of range leaves the whole filter absent, which this comparison treats the same as
    // a missing date.
    EXPECT_EQ(filter ? filter->creationDate_gt() : std::nullopt, c.date);
  }

  // An order that does not read, a date that is not a number: absent, no error.
  const auto bad = plexa::URIResolver<CorvaneURI>::resolve(
      "corvane://things?workspaceId=w1&filter=%7B%22creationDate%22:%22yesterday%22%7D&sort=%5B%7B%22size%22:%22ASC%22%7D%5D"
      "&title=%25zz");
  ASSERT_TRUE(bad);
  const auto& none = std::get<CorvaneURI::Things>(bad->value());
  EXPECT_FALSE(none.filter);
  EXPECT_FALSE(none.sorts);
  // %25zz decodes once to %zz, which fails the second decoding, so the title is absent.
  EXPECT_FALSE(none.title);

  // A filter is read whole and no deeper than any filter is: bytes after
  // its value (a NUL among them) or a value nested far deeper are no filter.
  std::string deep = "1";
  // Each pass wraps the value in one more encoded pair of brackets, so the loop leaves 1 inside
  // 1000 nested arrays.
  for (int level = 0; level < 1000; ++level) deep = "%5B" + deep + "%5D";
  const struct {
    std::string more;
    bool read;
  } filters[] = {{"%5B1%5D%7D", true}, {deep + "%7D", false}, {"%5B1%5D%7D%00%7B%7D", false}};
  // Each suffix closes the filter object opened in the link. One array level reads, 1000 levels do
  // not, and bytes after the closing brace spoil the whole filter.
  for (const auto& c : filters) {
    SCOPED_TRACE(c.more.substr(0, 40));
    const auto read = plexa::URIResolver<CorvaneURI>::resolve(
        "corvane://things?workspaceId=w1&filter=%7B%22creationDate_gt%22:86400,%22more%22:" + c.more);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<CorvaneURI::Things>(read->value()).filter.has_value(), c.read);
  }
}

// The scheme is looked up on each call, so swapping the main bundle changes it at once. Every
// check is an EXPECT, so no failing check can skip putting the previous bundle back.
TEST(CorvaneURITest, SchemeIsReadFromTheInfoFileAtEachUse) {
  const auto previous = platform::Bundle::main();
  // The new bundle keeps the old resource path and carries only the scheme key.
  platform::Bundle::setMain(std::make_shared<const platform::Bundle>(platform::Bundle::Info{{"PLEXA_URI_SCHEME", "acme"}},
                                                                     previous->resourcePath()));
  EXPECT_EQ(CorvaneURI::scheme(), "acme");
  EXPECT_TRUE(plexa::URIResolver<CorvaneURI>::resolve("acme://scanner?callback=abc"));
  // The built-in scheme is refused while another one is set.
  EXPECT_EQ(plexa::URIResolver<CorvaneURI>::resolve("corvane://scanner?callback=abc"), std::unexpected(URITypeError::wrong()));
  platform::Bundle::setMain(previous);
  // With the previous bundle back, the default scheme returns.
  EXPECT_EQ(CorvaneURI::scheme(), "corvane");
}

}  // namespace
}  // namespace halvane
