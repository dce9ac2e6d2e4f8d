/*
 * Builds the plexa objects the scan and history tests hand to screens. makeThing wraps a name in a
 * localized attribute under the key "rq:name", and makeScan builds a scan around a code and an
 * optional thing, leaving its other optional fields empty. failedScan is a scan dated now with no
 * thing and a not-recognized error. makeUser gives a user one workspace whose single role carries
 * the given privileges.
 */
#pragma once
// Small makers shared by the scan and history screen tests: things, scans
// and users with the rights a test needs.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/common/Privileges.h"
#include "services/common/User.h"
#include "services/common/Workspace.h"
#include "services/scan/Scan.h"
#include "services/thing/Thing.h"

namespace halvane::test {

inline std::shared_ptr<plexa::Thing> makeThing(const std::string& name, std::optional<std::string> workspace = "ws-1",
                                               const std::string& id = "thing-1") {
  return plexa::Thing::init(id, std::move(workspace), plexa::LocalizedAttribute<std::string>("rq:name", name), std::nullopt);
}

inline std::shared_ptr<plexa::Scan> makeScan(const std::string& code, std::shared_ptr<plexa::Thing> thing,
                                             std::chrono::system_clock::time_point date = std::chrono::system_clock::now(),
                                             std::optional<plexa::ScenarioError> error = std::nullopt) {
  return plexa::Scan::init(plexa::Quorb(code), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::move(thing), date, std::move(error));
}

inline std::shared_ptr<plexa::Scan> failedScan(const std::string& code) {
  return makeScan(code, nullptr, std::chrono::system_clock::now(), plexa::ScenarioError::quorbNotRecognize());
}

// A user of tenant `tenant` whose workspace "ws-1" grants `privileges`.
inline std::shared_ptr<plexa::User> makeUser(const std::string& id, plexa::Privileges privileges,
                                             std::optional<std::string> workspace = "ws-1") {
  auto user = plexa::User::init(id, id + "@example.com", std::make_shared<plexa::Organization>("Org"));
  // When workspace is nullopt, setWorkspaces is never called, so the user gets no workspace from
  // this maker.
  if (workspace) {
    user->setWorkspaces(std::vector<plexa::Workspace>{
        plexa::Workspace::init(*workspace, "Workspace", std::vector<plexa::Role>{plexa::Role{"role", privileges}})});
  }
  return user;
}

}  // namespace halvane::test
