/*
 * Tests how an Event and its context records (module, device, OS, network, location) turn into one
 * flat JSON object and back. The helpers build each record through its own read from JSON, so
 * reading is exercised as well. The tests check the exact key set for each event type, values
 * under their prefixed keys, round trips through encode and decode, and decoding errors that name
 * the key at fault. They also check that a NaN position cannot be encoded.
 */
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "events/Event.h"

namespace pellam {
namespace {

using nlohmann::json;

// This reads a record of the given type; on failure, the expectation prints the refused JSON so a
// broken fixture is easy to find.
template <typename Record>
Record from(const json& object) {
  auto record = Record::read(object);
  EXPECT_TRUE(record.has_value()) << object.dump();
  return *record;
}

Module module() {
  return from<Module>({{"name", "rq:application#IOS:com.halvane.app"}, {"versionName", "1.4"},
                       {"versionCode", 142}, {"installId", "INSTALL"}});
}
Device device() { return from<Device>({{"id", "DEVICE"}, {"manufacturer", "Apple"}, {"model", "x86_64"}}); }
Os os() { return from<Os>({{"name", "ios"}, {"version", "6.1"}}); }
// By default this uses a network with only a type, so none of the optional network keys are
// written.
Network network(json fields = {{"type", "unknown"}}) { return from<Network>(fields); }
Location location() {
  return from<Location>({{"latitude", 48.85},
                         {"longitude", 2.35},
                         {"altitude", 35.0},
                         {"horizontalAccuracy", 65.0},
                         {"verticalAccuracy", -1.0},
                         {"provider", "N/A"}});
}

std::set<std::string> keysOf(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// kAlways lists the keys every event writes; kGeo lists the six keys written only when a location
// is given.
const std::set<std::string> kAlways = {"id",          "@type",       "timestamp",          "moduleName",
                                       "moduleVersionName", "moduleVersionCode", "moduleInstallId", "deviceId",
                                       "deviceManufacturer", "deviceModel", "osName",   "osVersion",
                                       "networkType"};
const std::set<std::string> kGeo = {"geoLatitude", "geoLongitude", "geoAltitude", "geoHorizontalAccuracy",
                                    "geoVerticalAccuracy", "geoProvider"};

// The first set is taken by value, so the constant sets passed in stay untouched.
std::set<std::string> plus(std::set<std::string> keys, const std::set<std::string>& more) {
  keys.insert(more.begin(), more.end());
  return keys;
}

TEST(EventJSONTest, EachTypeWritesExactlyItsKeys) {
  const json fullNetwork = {{"type", "cellular"}, {"isp", "Carrier"}, {"extraInfo", "LTE"}, {"availability", false}};
  struct Case {
    const char* name;
    EventType type;
    json network;
    bool located;
    std::string typeName;
    std::set<std::string> extra;
  };
  // Each case lists only the keys beyond kAlways. For example, a click with a code adds elementId,
  // elementAction and vxcode, while a launch adds none. The full network adds networkIsp,
  // networkExtraInfo and networkAvailability, and the location adds the six geo keys.
  const Case cases[] = {
      {"scanned code", EventType::vxcode("4abcdefgh"), {{"type", "unknown"}}, false, "VxcodeScannedEvent", {"vxcode"}},
      {"click without code", EventType::elementClicked("message-1", "halvane://form"), {{"type", "none"}}, false,
       "ElementClickedEvent", {"elementId", "elementAction"}},
      {"click with code", EventType::elementClicked("message-1", "open", "4abcdefgh"), {{"type", "none"}}, false,
       "ElementClickedEvent", {"elementId", "elementAction", "vxcode"}},
      {"launch", EventType::moduleLaunched(), {{"type", "unknown"}}, false, "ModuleLaunchedEvent", {}},
      {"located, full network", EventType::vxcode("4abcdefgh"), fullNetwork, true, "VxcodeScannedEvent",
       plus(kGeo, {"vxcode", "networkIsp", "networkExtraInfo", "networkAvailability"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Event event(c.type, module(), device(), os(), network(c.network),
                      c.located ? std::optional(location()) : std::nullopt);
    const json object = event.toJSON();
    EXPECT_EQ(keysOf(object), plus(kAlways, c.extra));
    EXPECT_EQ(object["@type"], c.typeName);
    // Every event writes 142 here, the version code of module().
    EXPECT_EQ(object["moduleVersionCode"], 142);
    EXPECT_EQ(object["networkType"], c.network["type"]);
  }
}

TEST(EventJSONTest, WritesValuesUnderTheirFlatKeys) {
  auto net = network({{"type", "none"}, {"availability", false}});
  const Event event(EventType::elementClicked("message-1", "open", "4abcdefgh"), module(), device(), os(), net,
                    location());
  // The encoded text is parsed here, rather than toJSON being used, so that the string form is
  // checked as well.
  const json object = json::parse(*event.encode());
  EXPECT_EQ(object["networkAvailability"], false) << "false is written, not left out";
  EXPECT_EQ(object["geoVerticalAccuracy"], -1.0);
  EXPECT_EQ(object["geoProvider"], "N/A");
  EXPECT_EQ(object["elementId"], "message-1");
  EXPECT_EQ(object["elementAction"], "open");
  EXPECT_EQ(object["vxcode"], "4abcdefgh");
  EXPECT_EQ(object["deviceId"], "DEVICE");
  EXPECT_EQ(object["moduleInstallId"], "INSTALL");
  EXPECT_EQ(object["osVersion"], "6.1");

  // The id is a 36-character UUID written with upper-case hex letters only.
  const std::string id = object["id"];
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << "upper-case UUID: " << id;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The timestamp is in milliseconds since the epoch and must lie within 10 s of now.
  EXPECT_NEAR(object["timestamp"].get<double>(), static_cast<double>(now), 10000.0);
}

TEST(EventJSONTest, RoundTripsAndKeepsAbsentGeoKeysAbsent) {
  const Event located(EventType::elementClicked("a", "b", "4abcdefgh"), module(), device(), os(),
                      network({{"type", "ethernetOrWiFi"}, {"isp", "Office"}, {"availability", true}}), location());
  // An event with a location decodes back equal to the one encoded.
  EXPECT_EQ(Event::decode(*located.encode()), located);

  const Event unlocated(EventType::vxcode("4abcdefgh"), module(), device(), os(), network(), std::nullopt);
  const auto decoded = Event::decode(*unlocated.encode());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_NE(*decoded, unlocated) << "a decoded event always has a location";
  EXPECT_EQ(decoded->toJSON(), unlocated.toJSON()) << "its six values are absent, so no geo key is written";
}

TEST(EventJSONTest, DecodingFailsWithTheKeyConcerned) {
  // This is a launch event's JSON with no location; each case below changes one key of a copy of
  // it.
  const json valid = Event(EventType::moduleLaunched(), module(), device(), os(), network(), std::nullopt).toJSON();
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    DecodingError::Kind kind;
    std::string key;
  };
  // The @type value must be the written name, such as ModuleLaunchedEvent, not the case name. A
  // type that needs a code or element reports the first missing key, and a negative timestamp or
  // text where a number belongs is a type mismatch.
  const Case cases[] = {
      {"unknown type", [](json& o) { o["@type"] = "LaunchEvent"; }, DecodingError::Kind::keyNotFound, "@type"},
      {"type of another case", [](json& o) { o["@type"] = "moduleLaunched"; }, DecodingError::Kind::keyNotFound,
       "@type"},
      {"code missing", [](json& o) { o["@type"] = "VxcodeScannedEvent"; }, DecodingError::Kind::keyNotFound, "vxcode"},
      {"element missing", [](json& o) { o["@type"] = "ElementClickedEvent"; }, DecodingError::Kind::keyNotFound,
       "elementId"},
      {"no id", [](json& o) { o.erase("id"); }, DecodingError::Kind::keyNotFound, "id"},
      {"no module name", [](json& o) { o.erase("moduleName"); }, DecodingError::Kind::keyNotFound, "moduleName"},
      {"no network type", [](json& o) { o.erase("networkType"); }, DecodingError::Kind::keyNotFound, "networkType"},
      {"negative timestamp", [](json& o) { o["timestamp"] = -1; }, DecodingError::Kind::typeMismatch, "timestamp"},
      {"text version code", [](json& o) { o["moduleVersionCode"] = "142"; }, DecodingError::Kind::typeMismatch,
       "moduleVersionCode"},
      {"text latitude", [](json& o) { o["geoLatitude"] = "48.85"; }, DecodingError::Kind::typeMismatch,
       "geoLatitude"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json object = valid;
    c.change(object);
    const auto decoded = Event::fromJSON(object);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind, c.kind);
    EXPECT_EQ(decoded.error().key, c.key);
  }

  json unknown = valid;
  unknown["@type"] = "LaunchEvent";
  // An unknown type also carries a readable description.
  EXPECT_EQ(Event::fromJSON(unknown).error().description, "Could not find compatible type event");
  EXPECT_TRUE(Event::fromJSON(valid).has_value()) << "a launch needs no code";
  // Truncated text is corrupted data, while well-formed JSON that is not an object is a type
  // mismatch.
  EXPECT_EQ(Event::decode("{\"id\":").error().kind, DecodingError::Kind::dataCorrupted);
  EXPECT_EQ(Event::decode("[1]").error().kind, DecodingError::Kind::typeMismatch);
  // A text is read whole, and no deeper than any event is: bytes after the
  // value (a NUL among them) and a value nested far deeper are no event.
  std::string deep = "1";
  // The value is 1 wrapped in 10,000 levels of brackets.
  for (int level = 0; level < 10'000; ++level) deep = "[" + deep + "]";
  const std::string text = valid.dump();
  // The first text puts a NUL and "{}" after a valid event. The second adds the deep value as the
  // first member of the event object: substr(1) drops the event's opening brace, so the whole text
  // is still a single object.
  for (const std::string& refused : {text + '\0' + "{}", "{\"deep\": " + deep + ", " + text.substr(1)})
    EXPECT_EQ(Event::decode(refused).error().kind, DecodingError::Kind::dataCorrupted) << refused.substr(0, 40);
}

TEST(EventJSONTest, ContextRecordsUseTheirFieldNamesAlone) {
  auto net = network({{"type", "cellular"}, {"extraInfo", "3G"}});
  json object = json::object();
  // A record on its own writes its unprefixed field names, and only the fields that are set.
  net.write(object);
  EXPECT_EQ(object, (json{{"type", "cellular"}, {"extraInfo", "3G"}}));
  net.setAvailability(true);
  net.setIsp(std::nullopt);
  // Reading back with availability true and no isp gives the record as changed by the setters
  // above.
  EXPECT_EQ(Network::read(json{{"type", "cellular"}, {"extraInfo", "3G"}, {"availability", true}}), net);

  json nested = json::object();
  location().write(nested);
  EXPECT_EQ(keysOf(nested),
            (std::set<std::string>{"latitude", "longitude", "altitude", "horizontalAccuracy", "verticalAccuracy",
                                   "provider"}));
  // A missing field, or a null one, is reported under the field's own name, not under its prefixed
  // event key.
  EXPECT_EQ(Device::read(json{{"id", "D"}, {"model", "m"}}).error().key, "manufacturer");
  EXPECT_EQ(Os::read(json{{"name", "ios"}, {"version", nullptr}}).error().key, "version");
}

TEST(EventJSONTest, APositionThatIsNotANumberIsNotEncoded) {
  // JSON has no NaN; the encoder refuses one rather than sending null.
  const auto fix = from<Location>({{"latitude", std::numeric_limits<double>::quiet_NaN()}});
  const Event event(EventType::vxcode("4abcdefgh"), module(), device(), os(), network(), fix);
  EXPECT_FALSE(event.encode().has_value());
}

}  // namespace
}  // namespace pellam
