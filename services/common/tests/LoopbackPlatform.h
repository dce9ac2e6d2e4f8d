#pragma once
// The loopback platform (tests/peers/platform-server.mjs), which CTest starts
// as a fixture. Each LoopbackPlatform is a fresh session of it: its own
// fixtures, scripted answers and record of requests.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/HTTPClient.h"
#include "platform/testing/WaitBound.h"

namespace plexa::testing {

class LoopbackPlatform {
public:
    LoopbackPlatform()
    {
        // CTest names the fixture's state folder in the environment.
        const char* peerDir = std::getenv("HALVANE_PLATFORM_PEER_DIR");
        std::ifstream portFile(std::filesystem::path(peerDir != nullptr ? peerDir : "") / "port");
        portFile >> port_;
        if (port_ <= 0) {
            ADD_FAILURE() << "the loopback platform is not running: run the tests through ctest "
                             "(fixture platform_peer), after scripts/setup";
        }
        std::random_device random;
        session_ = "t" + std::to_string(random()) + std::to_string(random());
    }

    int port() const { return port_; }
    // The base URL template the code under test is given.
    std::string baseURL() const { return "http://%@localhost:" + std::to_string(port_) + "/s/" + session_ + "/"; }
    // A plain address under the session, on the given host.
    std::string url(const std::string& path, const std::string& host = "localhost") const
    {
        return "http://" + host + ":" + std::to_string(port_) + "/s/" + session_ + path;
    }

    // Root field values of a service ("vop", "user"...).
    void fixtures(const std::string& service, nlohmann::json data)
    {
        control("fixtures", {{"service", service}, {"data", std::move(data)}});
    }
    // An answer for a path: status, body or json, headers, delay (ms), times.
    void script(const std::string& path, nlohmann::json answer)
    {
        answer["path"] = path;
        control("script", std::move(answer));
    }
    void identity(nlohmann::json config) { control("identity", std::move(config)); }
    // matchingScenario's answers by scanned code.
    void scenarios(nlohmann::json byCode) { control("scenarios", std::move(byCode)); }
    // The file store: folders, resources and files.
    void store(nlohmann::json listing) { control("store", std::move(listing)); }
    // The arguments the fixture-driven resolvers got: [{"field", "args"}].
    nlohmann::json calls() { return control("calls", nullptr, "GET"); }
    // Every request of the session, in order.
    nlohmann::json requests() { return control("requests", nullptr, "GET"); }
    // Requests to the path wait unanswered until released.
    void hold(const std::string& path) { control("hold", {{"path", path}}); }
    void release(const std::string& path) { control("release", {{"path", path}}); }
    // Only the identity's token requests of one grant ("password",
    // "refresh_token") to the path wait, until that grant is released.
    void hold(const std::string& path, const std::string& grant) { control("hold", {{"path", path}, {"grant", grant}}); }
    void release(const std::string& path, const std::string& grant) { control("release", {{"path", path}, {"grant", grant}}); }
    // Adds the scenarios and files of tests/peers/fixtures/NAME.json.
    void load(const std::string& fixture) { control("load", {{"fixture", fixture}}); }

private:
    nlohmann::json control(const std::string& action, nlohmann::json body, const std::string& method = "POST")
    {
        platform::HTTPRequest request("http://127.0.0.1:" + std::to_string(port_) + "/control/" + session_ + "/" + action,
                                      method);
        if (!body.is_null()) {
            request.body = body.dump();
            request.headers.set("Content-Type", "application/json");
        }
        std::promise<platform::HTTPResult> answer;
        platform::HTTPClient::shared().send(std::move(request), queue_,
                                            [&answer](platform::HTTPResult result) { answer.set_value(std::move(result)); });
        auto result = answer.get_future().get();
        if (!result || result->statusCode != 200) {
            ADD_FAILURE() << "loopback platform control " << action << " failed";
            return nullptr;
        }
        return nlohmann::json::parse(result->body, nullptr, false);
    }

    int port_ = 0;
    std::string session_;
    platform::DispatchQueue queue_{"loopback-control"};
};

// A user of the tenant "halvane" as the platform's `me` answers it, without
// workspaces, roles or additional properties.
inline nlohmann::json platformUser(const std::string& firstName = "Ada", const std::string& lastName = "Lovelace")
{
    return {{"id", "rq:user:halvane#42"},
            {"externalId", nullptr},
            {"firstName", firstName},
            {"lastName", lastName},
            {"email", "user@halvane.test"},
            {"phone", nullptr},
            {"country", "GB"},
            {"disabled", false},
            {"verified", true},
            {"organization", {{"name", "Halvane"}, {"avatar", nullptr}}},
            {"avatar", nullptr},
            {"labels", nlohmann::json::array()},
            {"workspaceRoles", nlohmann::json::array()},
            {"roles", nlohmann::json::array()},
            {"additionalProperties", nullptr}};
}

// Runs the main run loop until the predicate holds (a stuck program's bound at most).
inline bool runMainUntil(const std::function<bool()>& predicate) { return platform::test::runMainUntil(predicate); }

} // namespace plexa::testing
