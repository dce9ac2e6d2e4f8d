#include "services/auth/AuthStatus.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/UUID.h"
#include "platform/security/AppKeychains.h"
#include "services/common/SignedInUser.h"

namespace plexa {
namespace {

constexpr std::string_view accessTokenKey = "Authorization";
constexpr std::string_view expirationKey = "Authorization-expire";
constexpr std::string_view refreshTokenKey = "Authorization-refresh";
constexpr std::string_view refreshExpirationKey = "Authorization-refresh-expire";
constexpr auto tokenAccessibility = platform::Accessibility::afterFirstUnlock;
// Everything a signed-in session keeps in the keychain: the four token items and its mark.
constexpr std::string_view sessionKeys[] = {accessTokenKey, expirationKey, refreshTokenKey, refreshExpirationKey,
                                            platform::kSessionMarkKey};

std::mutex currentMutex;
bool currentDecided = false;
// Never destroyed: requests finishing on other threads may read the token
// while the process exits.
std::shared_ptr<AuthStatus>& currentStatus()
{
    static auto* value = new std::shared_ptr<AuthStatus>;
    return *value;
}

platform::Keychain keychain() { return platform::standardAppKeychain(); }

platform::KeychainChange textChange(std::string_view key, std::optional<std::string> text)
{
    return {key, std::move(text), tokenAccessibility};
}

platform::KeychainChange dateChange(std::string_view key, std::optional<TimePoint> date)
{
    return textChange(key, date ? std::optional(Date::rqFormat().string(*date)) : std::nullopt);
}

// False when the keychain refused the write or the removal.
bool store(const platform::KeychainChange& change) { return keychain().update(std::span(&change, 1)).has_value(); }
bool storeText(std::string_view key, const std::optional<std::string>& text) { return store(textChange(key, text)); }
bool storeDate(std::string_view key, std::optional<TimePoint> date) { return store(dateChange(key, date)); }

platform::KeychainRead<TimePoint> readDate(std::string_view key)
{
    auto text = keychain().string(key);
    if (!text) return std::unexpected(std::move(text.error()));
    return *text ? Date::rqFormat().date(**text) : std::nullopt;
}

// A server may answer any count of seconds: a lifetime that ends past either
// end of the clock ends at that end.
std::optional<TimePoint> fromNow(TimePoint now, std::optional<std::int64_t> seconds)
{
    if (!seconds)
        return std::nullopt;
    return platform::Calendar::adding(std::chrono::seconds(*seconds), now);
}

} // namespace

std::shared_ptr<AuthStatus> AuthStatus::init(std::string_view accessToken, std::optional<std::int64_t> expiresIn,
                                             std::optional<std::string> refreshToken,
                                             std::optional<std::int64_t> refreshExpiresIn, bool newSession)
{
    const auto now = std::chrono::system_clock::now();
    // One write: a keychain that refuses it keeps what it held and gives no
    // status, the current one staying as it was; and no reader ever sees a
    // mark with another session's token.
    std::vector<platform::KeychainChange> changes{
        textChange(accessTokenKey, std::string(accessToken)), dateChange(expirationKey, fromNow(now, expiresIn)),
        textChange(refreshTokenKey, std::move(refreshToken)),
        dateChange(refreshExpirationKey, fromNow(now, refreshExpiresIn))};
    if (newSession) changes.push_back(textChange(platform::kSessionMarkKey, platform::UUID().uuidString()));
    if (!keychain().update(changes)) return nullptr;
    auto status = std::make_shared<AuthStatus>();

    std::lock_guard lock(currentMutex);
    currentDecided = true;
    currentStatus() = status;
    return status;
}

std::expected<AuthStatus::Stored, platform::KeychainError> AuthStatus::stored()
{
    auto texts = keychain().strings(sessionKeys);
    if (!texts) return std::unexpected(std::move(texts.error()));
    Stored items;
    std::ranges::move(*texts, std::begin(items.items));
    return items;
}

bool AuthStatus::restore(const Stored& items, std::shared_ptr<AuthStatus> status)
{
    std::vector<platform::KeychainChange> changes;
    for (std::size_t index = 0; index < std::size(sessionKeys); ++index)
        changes.push_back(textChange(sessionKeys[index], items.items[index]));
    const bool restored = keychain().update(changes).has_value();
    std::lock_guard lock(currentMutex);
    currentDecided = true;
    currentStatus() = std::move(status);
    return restored;
}

std::shared_ptr<AuthStatus> AuthStatus::current()
{
    std::lock_guard lock(currentMutex);
    if (!currentDecided) {
        // A keychain that cannot be read now decides nothing: until it can,
        // nobody is signed in, and the next call asks again.
        constexpr std::string_view keys[] = {accessTokenKey, platform::kSessionMarkKey};
        const auto stored = keychain().strings(keys);
        if (!stored) return nullptr;
        currentDecided = true;
        if ((*stored)[0]) {
            currentStatus() = std::make_shared<AuthStatus>();
            // A session stored before sessions had marks gets one now.
            if (!(*stored)[1]) (void)markNewSession();
        }
    }
    return currentStatus();
}

bool AuthStatus::markNewSession()
{
    return storeText(platform::kSessionMarkKey, platform::UUID().uuidString());
}

void AuthStatus::resetAuthState()
{
    std::vector<platform::KeychainChange> removals;
    for (const auto key : sessionKeys) removals.push_back(textChange(key, std::nullopt));
    (void)keychain().update(removals);
    clearCurrent();
    // Answers to requests sent until now belong to the ended session.
    SessionStamp::endSession();
}

bool AuthStatus::removeAllButRefreshToken()
{
    const platform::KeychainChange removals[] = {textChange(accessTokenKey, std::nullopt),
                                                 textChange(expirationKey, std::nullopt),
                                                 textChange(refreshExpirationKey, std::nullopt)};
    return keychain().update(removals).has_value();
}

void AuthStatus::clearCurrent()
{
    std::lock_guard lock(currentMutex);
    currentDecided = true;
    currentStatus() = nullptr;
}

platform::KeychainRead<std::string> AuthStatus::accessToken() const
{
    return keychain().string(accessTokenKey);
}

void AuthStatus::setAccessToken(const std::optional<std::string>& token)
{
    storeText(accessTokenKey, token);
}

platform::KeychainRead<TimePoint> AuthStatus::expirationDate() const
{
    return readDate(expirationKey);
}

platform::KeychainRead<std::string> AuthStatus::refreshToken() const
{
    return keychain().string(refreshTokenKey);
}

void AuthStatus::setRefreshToken(const std::optional<std::string>& token)
{
    storeText(refreshTokenKey, token);
}

platform::KeychainRead<TimePoint> AuthStatus::refreshExpirationDate() const
{
    return readDate(refreshExpirationKey);
}

void AuthStatus::storeExpirationDate(std::optional<TimePoint> date)
{
    storeDate(expirationKey, date);
}

void AuthStatus::storeRefreshExpirationDate(std::optional<TimePoint> date)
{
    storeDate(refreshExpirationKey, date);
}

namespace detail {

void forgetCurrentAuthStatus()
{
    std::lock_guard lock(currentMutex);
    currentDecided = false;
    currentStatus() = nullptr;
}

} // namespace detail
} // namespace plexa
