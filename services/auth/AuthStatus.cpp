#include "services/auth/AuthStatus.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/SystemLog.h"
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

// A session ended here that the keychain still holds (its removal refused),
// and whether the identity server is still to be told of its end.
struct EndedSession {
    std::optional<std::string> noticeTenant; // the realm to tell, when noticeOwed
    bool noticeOwed = false;
    bool retryScheduled = false;
    std::chrono::milliseconds retryDelay{0};
};
// Held by the owed removal from its read to its write, and by every write of
// a new session: a session stored meanwhile is never the one removed. Whether
// a removal is owed is platform::endedSessionKept, which the collector reads.
std::mutex endedMutex;
EndedSession& ended()
{
    static auto* value = new EndedSession;
    return *value;
}

std::mutex hooksMutex;
AuthStatus::EndedSessionTeller& teller()
{
    static auto* value = new AuthStatus::EndedSessionTeller;
    return *value;
}
std::function<bool()>& restoreHook()
{
    static auto* value = new std::function<bool()>;
    return *value;
}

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

// The keychain items of a whole session, removed.
std::vector<platform::KeychainChange> sessionRemovals()
{
    std::vector<platform::KeychainChange> removals;
    for (const auto key : sessionKeys) removals.push_back(textChange(key, std::nullopt));
    return removals;
}

struct Notice {
    std::string refreshToken;
    std::optional<std::string> tenant;
};

// Nothing owed any more: the removal made, or a new session written over
// every item. With endedMutex held.
void clearOwedLocked()
{
    auto& owed = ended();
    owed.noticeOwed = false;
    owed.noticeTenant.reset();
    owed.retryDelay = std::chrono::milliseconds(0);
    platform::setEndedSessionKept(false);
}

// Makes the owed removal, with endedMutex held: false while the keychain
// cannot be read or refuses it. The end still to tell comes back in `notice`.
bool settleOwedLocked(std::optional<Notice>& notice)
{
    if (!platform::endedSessionKept()) return true;
    auto& owed = ended();
    if (owed.noticeOwed) {
        // Told as soon as the refresh token is read, whether or not the
        // keychain lets it go now.
        auto read = keychain().string(refreshTokenKey);
        if (!read) return false;
        if (*read) notice = Notice{std::move(**read), owed.noticeTenant};
        owed.noticeOwed = false;
        owed.noticeTenant.reset();
    }
    if (!keychain().update(sessionRemovals())) return false;
    clearOwedLocked();
    return true;
}

void tell(const std::optional<Notice>& notice)
{
    if (!notice) return;
    AuthStatus::EndedSessionTeller tellNow;
    {
        std::lock_guard lock(hooksMutex);
        tellNow = teller();
    }
    if (tellNow) tellNow(notice->refreshToken, notice->tenant);
}

void scheduleOwedRemoval();

// Makes the owed removal now, or tries again after a while.
bool settleOwed()
{
    std::optional<Notice> notice;
    bool settled;
    {
        std::lock_guard lock(endedMutex);
        settled = settleOwedLocked(notice);
    }
    tell(notice);
    if (!settled) scheduleOwedRemoval();
    return settled;
}

// One try pending at a time, the wait doubling from half a second to half a
// minute while the keychain stays refused; a success or a new session ends it.
void scheduleOwedRemoval()
{
    std::chrono::milliseconds delay;
    {
        std::lock_guard lock(endedMutex);
        auto& owed = ended();
        if (!platform::endedSessionKept() || owed.retryScheduled) return;
        owed.retryScheduled = true;
        owed.retryDelay = std::clamp(owed.retryDelay * 2, std::chrono::milliseconds(500), std::chrono::milliseconds(30'000));
        delay = owed.retryDelay;
    }
    platform::DispatchQueue::global().asyncAfter(delay, [] {
        {
            std::lock_guard lock(endedMutex);
            ended().retryScheduled = false;
        }
        (void)settleOwed();
    });
}

// A session removed with the keychain refusing: owed from here on.
void oweRemoval()
{
    std::lock_guard lock(endedMutex);
    platform::setEndedSessionKept(true);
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
    {
        std::lock_guard ending(endedMutex);
        // A renewal answered for a session whose removal is owed stores nothing.
        if (!newSession && platform::endedSessionKept()) return nullptr;
        if (!keychain().update(changes)) return nullptr;
        if (newSession) clearOwedLocked();
    }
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
    {
        std::lock_guard lock(currentMutex);
        if (currentDecided) return currentStatus();
    }
    // Who is signed in is one decision, the restore of the signed-in user's,
    // which settles this status too: what the screens show and the bearer
    // the requests carry never part.
    std::function<bool()> restore;
    {
        std::lock_guard lock(hooksMutex);
        restore = restoreHook();
    }
    if (restore && !restore()) return nullptr;
    std::lock_guard lock(currentMutex);
    // An ended session the keychain still holds is nobody's.
    if (!currentDecided && !platform::endedSessionKept()) {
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

bool AuthStatus::resetAuthState()
{
    // Owed before it is tried: no reader finds the session between the two.
    oweRemoval();
    clearCurrent();
    // Answers to requests sent until now belong to the ended session.
    SessionStamp::endSession();
    const bool removed = settleOwed();
    if (!removed)
        platform::SystemLog::warning("The ended session could not be removed from the keychain; it is kept unused until it can be");
    return removed;
}

void AuthStatus::oweIdentityServerNotice(std::optional<std::string> tenant)
{
    std::lock_guard lock(endedMutex);
    ended().noticeOwed = true;
    ended().noticeTenant = std::move(tenant);
}

void AuthStatus::setEndedSessionTeller(EndedSessionTeller tellWith)
{
    std::lock_guard lock(hooksMutex);
    teller() = std::move(tellWith);
}

void AuthStatus::setRestoreHook(std::function<bool()> restore)
{
    std::lock_guard lock(hooksMutex);
    restoreHook() = std::move(restore);
}

void AuthStatus::settleRestored(bool signedIn, bool hasMark)
{
    {
        std::lock_guard lock(currentMutex);
        currentDecided = true;
        currentStatus() = signedIn ? std::make_shared<AuthStatus>() : nullptr;
    }
    // A session stored before sessions had marks gets one now.
    if (signedIn && !hasMark) (void)markNewSession();
}

void AuthStatus::endLeftoverSession()
{
    oweIdentityServerNotice(std::nullopt);
    oweRemoval();
    clearCurrent();
    (void)settleOwed();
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
    {
        std::lock_guard lock(endedMutex);
        clearOwedLocked();
    }
    std::lock_guard lock(currentMutex);
    currentDecided = false;
    currentStatus() = nullptr;
}

} // namespace detail
} // namespace plexa
