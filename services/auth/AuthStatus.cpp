#include "services/auth/AuthStatus.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/UUID.h"
#include "platform/security/AppKeychains.h"
#include "services/common/Keychain.h"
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

// False when the keychain refused the write or the removal.
bool storeText(std::string_view key, const std::optional<std::string>& text)
{
    const auto keychain = standardKeychain();
    return text ? keychain->set(key, *text, tokenAccessibility) : keychain->remove(key);
}

bool storeDate(std::string_view key, std::optional<TimePoint> date)
{
    return storeText(key, date ? std::optional(Date::rqFormat().string(*date)) : std::nullopt);
}

std::optional<TimePoint> readDate(std::string_view key)
{
    const auto text = standardKeychain()->string(key);
    return text ? Date::rqFormat().date(*text) : std::nullopt;
}

// A server may answer any count of seconds: a lifetime that ends past either
// end of the clock ends at that end. Counted in whole seconds first, which
// cannot overflow within the bounds, then with `now`'s fraction of a second.
std::optional<TimePoint> fromNow(TimePoint now, std::optional<std::int64_t> seconds)
{
    using namespace std::chrono;
    if (!seconds)
        return std::nullopt;
    constexpr std::int64_t kFar = 1'000'000'000'000;  // over 30,000 years
    constexpr auto earliest = ceil<std::chrono::seconds>(TimePoint::min());
    constexpr auto latest = floor<std::chrono::seconds>(TimePoint::max()) - std::chrono::seconds(1);
    const auto whole = floor<std::chrono::seconds>(now);
    const auto at = whole + std::chrono::seconds(std::clamp(*seconds, -kFar, kFar));
    if (at < earliest)
        return earliest;
    if (at > latest)
        return latest;
    return TimePoint(at) + (now - whole);
}

} // namespace

std::shared_ptr<AuthStatus> AuthStatus::init(std::string_view accessToken, std::optional<std::int64_t> expiresIn,
                                             std::optional<std::string> refreshToken,
                                             std::optional<std::int64_t> refreshExpiresIn)
{
    const auto now = std::chrono::system_clock::now();
    // A keychain that refuses a write gives no status: the current one stays
    // as it was, and what was written before the refusal is the caller's to
    // remove (a sign-in removes it all).
    const bool stored = storeText(accessTokenKey, std::string(accessToken))
                        && storeDate(expirationKey, fromNow(now, expiresIn)) && storeText(refreshTokenKey, refreshToken)
                        && storeDate(refreshExpirationKey, fromNow(now, refreshExpiresIn));
    if (!stored) return nullptr;
    auto status = std::make_shared<AuthStatus>();

    std::lock_guard lock(currentMutex);
    currentDecided = true;
    currentStatus() = status;
    return status;
}

AuthStatus::Stored AuthStatus::stored()
{
    Stored items;
    for (std::size_t index = 0; index < std::size(sessionKeys); ++index)
        items.items[index] = standardKeychain()->string(sessionKeys[index]);
    return items;
}

bool AuthStatus::restore(const Stored& items, std::shared_ptr<AuthStatus> status)
{
    bool restored = true;
    for (std::size_t index = 0; index < std::size(sessionKeys); ++index)
        restored = storeText(sessionKeys[index], items.items[index]) && restored;
    std::lock_guard lock(currentMutex);
    currentDecided = true;
    currentStatus() = std::move(status);
    return restored;
}

std::shared_ptr<AuthStatus> AuthStatus::current()
{
    std::lock_guard lock(currentMutex);
    if (!currentDecided) {
        currentDecided = true;
        if (standardKeychain()->string(accessTokenKey)) {
            currentStatus() = std::make_shared<AuthStatus>();
            // A session stored before sessions had marks gets one now.
            if (!standardKeychain()->string(platform::kSessionMarkKey)) (void)markNewSession();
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
    const auto keychain = standardKeychain();
    keychain->remove(accessTokenKey);
    storeExpirationDate(std::nullopt);
    keychain->remove(refreshTokenKey);
    storeRefreshExpirationDate(std::nullopt);
    keychain->remove(platform::kSessionMarkKey);
    clearCurrent();
    // Answers to requests sent until now belong to the ended session.
    SessionStamp::endSession();
}

bool AuthStatus::removeAllButRefreshToken()
{
    const auto keychain = standardKeychain();
    std::vector<std::pair<std::string_view, std::string>> removed;
    for (const auto key : {accessTokenKey, expirationKey, refreshExpirationKey}) {
        auto value = keychain->string(key);
        if (!keychain->remove(key)) {
            for (const auto& [taken, text] : removed) (void)keychain->set(taken, text, tokenAccessibility);
            return false;
        }
        if (value) removed.emplace_back(key, std::move(*value));
    }
    return true;
}

void AuthStatus::clearCurrent()
{
    std::lock_guard lock(currentMutex);
    currentDecided = true;
    currentStatus() = nullptr;
}

std::optional<std::string> AuthStatus::accessToken() const
{
    return standardKeychain()->string(accessTokenKey);
}

void AuthStatus::setAccessToken(const std::optional<std::string>& token)
{
    storeText(accessTokenKey, token);
}

std::optional<TimePoint> AuthStatus::expirationDate() const
{
    return readDate(expirationKey);
}

std::optional<std::string> AuthStatus::refreshToken() const
{
    return standardKeychain()->string(refreshTokenKey);
}

void AuthStatus::setRefreshToken(const std::optional<std::string>& token)
{
    storeText(refreshTokenKey, token);
}

std::optional<TimePoint> AuthStatus::refreshExpirationDate() const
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
