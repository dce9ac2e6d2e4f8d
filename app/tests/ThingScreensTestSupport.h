#pragma once
// What the thing screen tests stand on: the scan screens' fixture (fresh
// home, manual clock, container, the app's storyboards, the facade's
// services on this test's loopback session) plus the thing-shape service,
// stored things and shapes in the loopback thing service, and readers of
// the thing requests it received.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/common/Localized.h"
#include "services/common/Privileges.h"
#include "services/thing/Thing.h"
#include "services/thing/ThingShapeService.h"
#include "tests/ScanScreensFixture.h"

namespace halvane::test {

using json = nlohmann::json;

inline json thingAttributeRecord(const std::string& key, json value) {
  return {{"key", key}, {"value", std::move(value)}, {"values", json::array()}};
}

// A thing of the loopback thing service in workspace "rq:workspace:1":
// name, unique id and picture under their reserved keys, and `metadata`.
inline json storedThingRecord(const std::string& id, const std::string& name, json uniqueId = nullptr, json image = nullptr,
                              std::vector<std::pair<std::string, std::string>> metadata = {},
                              const std::string& workspace = "rq:workspace:1") {
  json attributes = json::array();
  for (const auto& [key, value] : metadata) attributes.push_back(thingAttributeRecord(key, value));
  const json user = {{"nodeId", "rq:user:7"}};
  return {{"__typename", "Thing"},
          {"id", id},
          {"name", name},
          {"workspace", {{"nodeId", workspace}}},
          {"quorb", nullptr},
          {"nameAttribute", thingAttributeRecord("rq:name", name)},
          {"uniqueId", uniqueId.is_null() ? json() : thingAttributeRecord("rq:uniqueId", uniqueId)},
          {"image", image.is_null() ? json() : thingAttributeRecord("rq:image", image)},
          {"metadata", {{"attributes", attributes}}},
          {"labels", json::array()},
          {"createdBy", user},
          {"creationDate", "2024-01-01T00:00:00.000Z"},
          {"lastUpdatedBy", user},
          {"lastUpdateDate", "2024-01-01T00:00:00.000Z"}};
}

inline json storedShapeRecord(const std::string& id, const std::string& name, const std::string& workspace = "rq:workspace:1") {
  return {{"__typename", "ThingShape"},
          {"id", id},
          {"workspace", {{"nodeId", workspace}}},
          {"nameAttribute", thingAttributeRecord("rq:name", name)},
          {"externalId", "EXT-" + id},
          {"image", nullptr},
          {"labels", json::array()}};
}

// A thing in workspace "rq:workspace:1" with the given free attributes.
inline std::shared_ptr<plexa::Thing> thingWith(std::vector<std::pair<std::string, std::string>> attributes,
                                              std::optional<std::string> workspace = "rq:workspace:1",
                                              const std::string& id = "rq:thing:1") {
  plexa::Thing::Attributes dictionary;
  for (const auto& [key, value] : attributes) dictionary.setLocalizedValue(key, plexa::LocalizedValue<std::string>(value));
  return plexa::Thing::init(id, std::move(workspace), plexa::LocalizedAttribute<std::string>("rq:name", "Pump"), std::move(dictionary));
}

class ThingScreensTest : public ScanScreensTest {
 protected:
  void SetUp() override {
    ScanScreensTest::SetUp();
    shapeService = std::make_shared<plexa::ThingShapeServiceImpl>(plexa::Plexa::networkingService());
    plexa::Plexa::setThingShapeService(shapeService);
  }

  // Every manage right the thing screens look at.
  static plexa::Privileges allThingRights() {
    return plexa::Privileges{plexa::Privileges::manage_ws_things, plexa::Privileges::manage_shapes, plexa::Privileges::manage_ws_unpairing};
  }

  // Signs in a user whose one workspace, `workspace`, grants `privileges`.
  std::shared_ptr<plexa::User> signInTo(const std::string& workspace, plexa::Privileges privileges) {
    auto user = signIn("rq:user:halvane#1", privileges);
    user->setWorkspaces(std::vector<plexa::Workspace>{
        plexa::Workspace::init(workspace, "Workspace", std::vector<plexa::Role>{plexa::Role{"role", privileges}})});
    user->save();
    return user;
  }

  // The criteria each member of the request filter's conjunction sets: its
  // keys with a value, in order.
  static std::vector<std::vector<std::string>> conjunction(const json& filter) {
    std::vector<std::vector<std::string>> members;
    for (const auto& member : filter.value("AND", json::array())) {
      std::vector<std::string> keys;
      for (const auto& [key, value] : member.items())
        if (!value.is_null()) keys.push_back(key);
      members.push_back(std::move(keys));
    }
    return members;
  }

  // The GraphQL bodies the thing service received, oldest first.
  std::vector<json> thingRequests() {
    std::vector<json> sent;
    for (const auto& request : peer.requests())
      if (request["path"].get<std::string>().starts_with("/thing/graphql")) sent.push_back(json::parse(request["body"].get<std::string>()));
    return sent;
  }
  std::vector<std::string> thingOperations() {
    std::vector<std::string> names;
    for (const auto& request : thingRequests()) names.push_back(request.value("operationName", ""));
    return names;
  }

  std::shared_ptr<plexa::ThingShapeServiceImpl> shapeService;
};

}  // namespace halvane::test
