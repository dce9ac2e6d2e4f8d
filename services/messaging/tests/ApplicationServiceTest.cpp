/*
 * Tests that an Application built from bundle info derives its ids, version and build, and that
 * Application::current() hands every thread one shared instance. They also check that
 * fetchApplication writes the min and latest versions from the "lumbo" record onto the application
 * it was given. The fixture's fetch installs that record before building a fresh
 * ApplicationServiceImpl, so each call serves exactly the record passed. It then returns the
 * answer through the fixture's wait. Successive fetches on the same application show which stored
 * versions survive unreadable or missing answers.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Bundle.h"
#include "services/common/tests/NetworkFixture.h"
#include "services/messaging/services/Application.h"
#include "services/messaging/services/ApplicationServiceImpl.h"

namespace plexa {
namespace {

// Builds the application from bundle info alone, with an empty bundle path, so every test controls
// exactly which keys exist.
std::shared_ptr<Application> applicationOf(platform::Bundle::Info info)
{
    return Application::fromBundle(platform::Bundle(std::move(info), std::filesystem::path()));
}

class ApplicationServiceTest : public testing::NetworkFixture {
protected:
    // The answer to one fetch for `application` with the record given.
    std::expected<std::shared_ptr<Application>, ServerError> fetch(const std::shared_ptr<Application>& application,
                                                                    nlohmann::json record)
    {
        // The fixture must be set before the service asks, or the fetch would be answered with an
        // earlier test's record.
        peer.fixtures("lumbo", {{"application", std::move(record)}});
        ApplicationServiceImpl service(network, application);
        std::optional<std::expected<std::shared_ptr<Application>, ServerError>> result;
        (void)service.fetchApplication([&](auto answer) { result = std::move(answer); });
        return wait(result);
    }

    static nlohmann::json record(nlohmann::json minVersion, nlohmann::json latestVersion)
    {
        // The id is fixed whatever the bundle says, so these tests show the versions land on the
        // application passed in, not one matched by id.
        return {{"id", "rq:application#IOS:com.example"}, {"minVersion", minVersion}, {"latestVersion", latestVersion}};
    }
};

TEST_F(ApplicationServiceTest, DescribesTheBundle)
{
    // The "%d" checks that the identifier is copied as literal text into both ids; the keycloak id
    // is the id without its "rq:application#" prefix.
    const auto full = applicationOf({{"CFBundleIdentifier", "com.example.%d"},
                                     {"CFBundleShortVersionString", "2.0.3"},
                                     {"CFBundleVersion", "41"}});
    EXPECT_EQ(full->id(), "rq:application#IOS:com.example.%d");
    EXPECT_EQ(full->keycloakId(), "IOS:com.example.%d");
    EXPECT_EQ(full->version(), Versionning(2, 0, 3));
    EXPECT_EQ(full->build(), "41");
    // Before any fetch both flags are unknown, not false.
    EXPECT_EQ(full->isLatest(), std::nullopt);
    EXPECT_EQ(full->isObsolete(), std::nullopt);

    // An empty bundle still yields the "IOS:" prefix, version 0.0.0 and build "Unknown"; a
    // non-numeric version such as "beta" also falls back to 0.0.0.
    const auto bare = applicationOf({});
    EXPECT_EQ(bare->id(), "rq:application#IOS:");
    EXPECT_EQ(bare->keycloakId(), "IOS:");
    EXPECT_EQ(bare->version(), Versionning(0, 0, 0));
    EXPECT_EQ(bare->build(), "Unknown");
    EXPECT_EQ(applicationOf({{"CFBundleShortVersionString", "beta"}})->version(), Versionning(0, 0, 0));
}

TEST_F(ApplicationServiceTest, CurrentIsBuiltOnceAcrossThreads)
{
    std::vector<std::shared_ptr<Application>> seen(8);
    std::vector<std::thread> threads;
    // Eight threads race on the first call; each slot must end up holding the very same pointer.
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = Application::current(); });
    for (auto& thread : threads) thread.join();
    for (const auto& application : seen) EXPECT_EQ(application, seen.front());
    EXPECT_TRUE(Application::current()->id().starts_with("rq:application#IOS:"));
}

TEST_F(ApplicationServiceTest, StoresBothVersionsOfEveryRecord)
{
    struct Case {
        const char* bundleVersion;
        nlohmann::json minVersion;
        nlohmann::json latestVersion;
        std::optional<bool> isObsolete;
        std::optional<bool> isLatest;
    };
    // Worked cases: latest "2.0.10" beats 2.0.3, so the comparison is numeric, not textual. Min
    // "2.1" (read as 2.1.0) exceeds 2.0.3, so the app is obsolete. A null min leaves isObsolete
    // unknown. A bundle without a version counts as 0.0.0, so it is obsolete against 0.0.1 and
    // latest against 0.0.0.
    const Case cases[] = {
        {"2.0.3", "2.0.0", "2.0.3", false, true},
        {"2.0.3", "2.0.0", "2.0.10", false, false},
        {"2.0.3", "2.1", "2.1", true, false},
        {"2.0.3", nullptr, "3.0.0", std::nullopt, false},
        {nullptr, "0.0.1", "0.0.0", true, true},
    };
    for (const auto& c : cases) {
        platform::Bundle::Info info;
        if (c.bundleVersion) info["CFBundleShortVersionString"] = c.bundleVersion;
        const auto application = applicationOf(info);
        const auto result = fetch(application, record(c.minVersion, c.latestVersion));
        ASSERT_TRUE(result) << result.error().description();
        EXPECT_EQ(*result, application);
        EXPECT_EQ(application->isObsolete(), c.isObsolete) << c.minVersion;
        EXPECT_EQ(application->isLatest(), c.isLatest) << c.latestVersion;
    }
}

TEST_F(ApplicationServiceTest, UnreadableVersionsReplaceEarlierOnesAndAMissingRecordKeepsThem)
{
    const auto application = applicationOf({{"CFBundleShortVersionString", "2.0.3"}});
    ASSERT_TRUE(fetch(application, record("1.0", "2.0.3")));
    // A one-part "3" is unreadable just like "beta", while the two-part "1.0" reads as 1.0.0. An
    // unreadable latest clears the earlier 2.0.3 rather than keeping it.
    for (const char* latest : {"3", "beta"}) {
        ASSERT_TRUE(fetch(application, record("1.0", latest)));
        EXPECT_EQ(application->latestVersion(), std::nullopt) << latest;
        EXPECT_EQ(application->isLatest(), std::nullopt);
        EXPECT_EQ(application->minVersion(), Versionning(1, 0, 0));
    }

    ASSERT_TRUE(fetch(application, record("1.0", "2.0.3")));
    // A null record fails with emptyResponse and leaves both stored versions as the previous fetch
    // set them.
    const auto missing = fetch(application, nullptr);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().status(), ServerError::ServerErrorStatus::emptyResponse);
    EXPECT_EQ(application->latestVersion(), Versionning(2, 0, 3));
    EXPECT_EQ(application->minVersion(), Versionning(1, 0, 0));

    // The request asks for the application's own id.
    const auto requests = peer.requests();
    // The last request is the failed fetch, so even it carried the application's own id on the
    // "lumbo" path.
    const auto body = nlohmann::json::parse(requests.back()["body"].get<std::string>());
    EXPECT_EQ(body["variables"]["id"], application->id());
    EXPECT_NE(requests.back()["path"].get<std::string>().find("/lumbo/"), std::string::npos);
}

} // namespace
} // namespace plexa
