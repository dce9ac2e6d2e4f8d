#include <map>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLock.h"
#include "platform/testing/LockHeldElsewhere.h"
#include "services/common/DeviceService.h"
#include "services/messaging/services/Application.h"
#include "services/common/tests/TestHome.h"

namespace plexa {
namespace {

using platform::Accessibility;

// A store that refuses every write, as a keychain without the shared group does.
class RefusingStore final : public KeychainStore {
public:
    platform::KeychainRead<std::string> string(std::string_view, std::optional<Accessibility>) const override
    {
        return std::nullopt;
    }
    std::expected<void, platform::KeychainError> set(std::string_view, std::string_view, Accessibility) override
    {
        return std::unexpected(platform::KeychainError{"refused"});
    }
    std::expected<void, platform::KeychainError> remove(std::string_view) override { return {}; }
};

bool isUpperCaseUUID(const std::string& text)
{
    static const std::regex pattern("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    return std::regex_match(text, pattern);
}

class DeviceServiceTest : public testing::TestHome {
protected:
    void TearDown() override
    {
        platform::Bundle::setMain(nullptr);
        TestHome::TearDown();
    }

    platform::Keychain shared{std::string(kSharedKeychainService), std::string(kVextraSharedKeychainGroup)};
    platform::Keychain standard{std::string(platform::Bundle::main()->bundleIdentifier().value_or(""))};
};

TEST_F(DeviceServiceTest, FirstReadWritesTheSharedStoreAndLaterReadsAgree)
{
    const DeviceServiceImpl service;
    const auto id = service.deviceId().value_or("none");
    EXPECT_TRUE(isUpperCaseUUID(id)) << id;
    EXPECT_EQ(service.deviceId(), id);
    EXPECT_EQ(DeviceServiceImpl().deviceId(), id);
    EXPECT_EQ(shared.string(kDeviceIdentifierKey, Accessibility::alwaysThisDeviceOnly).value(), id);
    EXPECT_EQ(standard.string(kDeviceIdentifierKey).value(), std::nullopt);
}

TEST_F(DeviceServiceTest, AnIdentifierOnlyInTheStandardStoreStaysThere)
{
    ASSERT_TRUE(standard.set(kDeviceIdentifierKey, "11111111-2222-3333-4444-555555555555",
                             Accessibility::alwaysThisDeviceOnly));
    EXPECT_EQ(DeviceServiceImpl().deviceId(), "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(shared.string(kDeviceIdentifierKey).value(), std::nullopt);
}

// The item the read missed is never written over: the shared store refuses
// the new identifier, which the standard store keeps, and later reads agree.
TEST_F(DeviceServiceTest, AnItemOfAnotherAccessibilityIsNotFoundAndStays)
{
    ASSERT_TRUE(shared.set(kDeviceIdentifierKey, "11111111-2222-3333-4444-555555555555",
                           Accessibility::afterFirstUnlock));
    const auto id = DeviceServiceImpl().deviceId();
    ASSERT_TRUE(id);
    EXPECT_NE(*id, "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(shared.string(kDeviceIdentifierKey, Accessibility::afterFirstUnlock).value(),
              "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(standard.string(kDeviceIdentifierKey, Accessibility::alwaysThisDeviceOnly).value(), id);
    EXPECT_EQ(DeviceServiceImpl().deviceId(), id);
}

TEST_F(DeviceServiceTest, RefusedWritesFallBackToTheStandardStore)
{
    const auto standardStore = standardKeychain();
    const DeviceServiceImpl service(std::make_shared<RefusingStore>(), standardStore);
    const auto id = service.deviceId();
    EXPECT_EQ(standard.string(kDeviceIdentifierKey, Accessibility::alwaysThisDeviceOnly).value(), id);
    EXPECT_EQ(service.deviceId(), id);

    // With both stores refusing, no identifier is given: one that is not
    // kept would be another at the next read.
    const DeviceServiceImpl nowhere(std::make_shared<RefusingStore>(), std::make_shared<RefusingStore>());
    EXPECT_EQ(nowhere.deviceId(), std::nullopt);
    EXPECT_EQ(nowhere.deviceId(), std::nullopt);
}

// A keychain that can be neither read nor written (its file a folder, its
// lock kept by another program) gives no identifier, and once it can be used
// again the identifier is made and kept as on a fresh device.
TEST_F(DeviceServiceTest, AKeychainThatCannotKeepTheIdentifierGivesNone)
{
    const auto keychains = home / "Library" / "Keychains";
    platform::FileLock::setWaitLimitForTesting(std::chrono::milliseconds(50));
    {
        std::filesystem::create_directories(keychains / "keychain.json");
        EXPECT_EQ(DeviceServiceImpl().deviceId(), std::nullopt);
        EXPECT_TRUE(std::filesystem::is_empty(keychains / "keychain.json"));
        std::filesystem::remove(keychains / "keychain.json");
    }
    {
        platform::test::LockHeldElsewhere other(keychains / "keychain.lock");
        ASSERT_TRUE(other.held());
        EXPECT_EQ(DeviceServiceImpl().deviceId(), std::nullopt);
    }
    platform::FileLock::setWaitLimitForTesting(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(keychains / "keychain.json"));
    const auto id = DeviceServiceImpl().deviceId();
    ASSERT_TRUE(id);
    EXPECT_EQ(shared.string(kDeviceIdentifierKey, Accessibility::alwaysThisDeviceOnly).value(), id);
}

// Callers at the same moment on a fresh device (the app, the tools and the
// event collector each make one when none is kept) all give the one
// identifier the keychain keeps.
TEST_F(DeviceServiceTest, CallersAtOnceOnAFreshDeviceGiveTheOneIdentifierKept)
{
    const auto keychainFile = home / "Library" / "Keychains" / "keychain.json";
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove(keychainFile);
        std::vector<std::optional<std::string>> ids(6);
        {
            std::vector<std::jthread> callers;
            for (auto& id : ids) callers.emplace_back([&id] { id = DeviceServiceImpl().deviceId(); });
        }
        const auto kept = shared.string(kDeviceIdentifierKey, Accessibility::alwaysThisDeviceOnly).value();
        ASSERT_TRUE(kept);
        for (const auto& id : ids) EXPECT_EQ(id, kept);
    }
}

TEST_F(DeviceServiceTest, ApplicationValuesComeFromTheBundle)
{
    platform::Bundle::setMain(std::make_shared<platform::Bundle>(
        platform::Bundle::Info{{"CFBundleIdentifier", "com.example.app"}, {"CFBundleShortVersionString", "2.1"}},
        std::filesystem::path()));
    const DeviceServiceImpl service;
    // The application's id is fixed for the life of the process.
    EXPECT_EQ(service.applicationId(), Application::current()->id());
    EXPECT_EQ(service.applicationVersion(), "2.1");
    EXPECT_EQ(service.applicationBuild(), "Unknown");
    EXPECT_EQ(service.systemBuild(), std::nullopt);
    EXPECT_FALSE(service.systemVersion().empty());

    platform::Bundle::setMain(std::make_shared<platform::Bundle>(platform::Bundle::Info{}, std::filesystem::path()));
    EXPECT_EQ(service.applicationVersion(), "Unknown");
}

TEST_F(DeviceServiceTest, LanguageIsTheFirstTwoCharacters)
{
    const char* saved = std::getenv("LANGUAGE");
    const std::string restore = saved ? saved : "";
    for (const auto& [preferred, expected] : std::map<std::string, std::string>{
             {"fr-CA", "fr"}, {"en", "en"}, {"f", "f"}, {"f-CA", "f"}, {"zh-Hans-CN", "zh"}}) {
        SCOPED_TRACE(preferred);
        setenv("LANGUAGE", preferred.c_str(), 1);
        EXPECT_EQ(DeviceServiceImpl().language(), expected);
    }
    if (saved)
        setenv("LANGUAGE", restore.c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

} // namespace
} // namespace plexa
