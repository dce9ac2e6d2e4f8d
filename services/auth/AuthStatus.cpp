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
#include "platform/security/SessionLock.h"
#include "services/common/SignedInUser.h"

namespace plexa {
namespace {

constexpr std::string_view accessTokenKey = "Authorization";
constexpr std::string_view expirationKey = "Authorization-expire";
constexpr std::string_view refreshTokenKey = "Authorization-refresh";
constexpr std::string_view refreshExpirationKey = "Authorization-refresh-expire";
// The tenant whose realm of the identity server made the session; none for
// the default realm.
constexpr std::string_view realmKey = "Authorization-realm";
constexpr auto tokenAccessibility = platform::Accessibility::afterFirstUnlock;
// Everything a signed-in session keeps in the keychain, in the order of
// AuthStatus::Stored: the four token items, its mark and its realm.
constexpr std::string_view sessionKeys[] = {accessTokenKey, expirationKey, refreshTokenKey, refreshExpirationKey,
                                            platform::kSessionMarkKey, realmKey};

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
    // The session ended: only items carrying its mark are removed or told.
    AuthStatus::SessionOf session;
    // The realm to tell when the session's items name none, when noticeOwed.
    std::optional<std::string> noticeTenant;
    bool noticeOwed = false;
    // The refresh token of the items still held was read for their notice:
    // another end of the same items owes none.
    bool noticeRead = false;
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
// every item. With endedMutex held; a notice owed must have been read first.
void clearOwedLocked()
{
    auto& owed = ended();
    owed.noticeOwed = false;
    owed.noticeRead = false;
    owed.noticeTenant.reset();
    owed.session.reset();
    owed.retryDelay = std::chrono::milliseconds(0);
    platform::setEndedSessionKept(false);
}

// The items held were read for their notice, which is owed no more. With
// endedMutex held.
void noticeReadLocked()
{
    auto& owed = ended();
    owed.noticeOwed = false;
    owed.noticeRead = true;
    owed.noticeTenant.reset();
}

// Reads what the keychain holds of the ended session, with endedMutex held:
// whether its items are still there (`held`: they carry its mark), and the
// notice owed for them, the refresh token and the realm they name (else the
// tenant owed with it). False while the keychain cannot be read; the end to
// tell, when the items hold a refresh token, comes back in `notice`. Items
// of another session are never told.
bool readOwedNoticeLocked(std::optional<Notice>& notice, bool& held)
{
    auto& owed = ended();
    constexpr std::string_view keys[] = {refreshTokenKey, realmKey, platform::kSessionMarkKey};
    auto read = keychain().strings(keys);
    if (!read) return false;
    held = !owed.session || (*read)[2] == *owed.session;
    if (!owed.noticeOwed) return true;
    if (held && (*read)[0]) notice = Notice{std::move(*(*read)[0]), (*read)[1] ? std::move((*read)[1]) : owed.noticeTenant};
    noticeReadLocked();
    return true;
}

// Makes the owed removal, with endedMutex held: false while the keychain
// cannot be read or refuses it. The end still to tell comes back in `notice`:
// told as soon as the refresh token is read, whether or not the keychain
// lets the items go now. Items that no longer carry the ended session's mark
// are another session's: nothing is removed, and nothing is owed any more.
bool settleOwedLocked(std::optional<Notice>& notice)
{
    if (!platform::endedSessionKept()) return true;
    bool held = true;
    if (!readOwedNoticeLocked(notice, held)) return false;
    if (held) {
        const auto& session = ended().session;
        const bool removed = session ? keychain().updateIf(platform::kSessionMarkKey, *session, sessionRemovals()).has_value()
                                     : keychain().update(sessionRemovals()).has_value();
        if (!removed) return false;
    }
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

// Makes the owed removal now, under the session's lock, or tries again after
// a while.
bool settleOwed()
{
    std::optional<Notice> notice;
    bool settled = false;
    {
        const auto session = platform::SessionLock::take();
        if (!session) platform::SystemLog::warning("The session's lock could not be had to remove an ended session: " + session.error());
        std::lock_guard lock(endedMutex);
        settled = session ? settleOwedLocked(notice) : !platform::endedSessionKept();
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

// The end of the items held owed to the identity server, unless they were
// already read for it or it is owed already (`tenant`: the realm when they
// name none). With endedMutex held.
void oweNoticeLocked(std::optional<std::string> tenant)
{
    auto& owed = ended();
    if (owed.noticeRead || owed.noticeOwed) return;
    owed.noticeOwed = true;
    owed.noticeTenant = std::move(tenant);
}

// A session ended: its removal owed from here on, and its end to the
// identity server.
void oweEnd(std::optional<std::string> tenant, AuthStatus::SessionOf session)
{
    std::lock_guard lock(endedMutex);
    oweNoticeLocked(std::move(tenant));
    ended().session = std::move(session);
    platform::setEndedSessionKept(true);
}

std::vector<platform::KeychainChange> tokenChanges(std::string_view accessToken, std::optional<std::int64_t> expiresIn,
                                                 std::optional<std::string> refreshToken,
                                                 std::optional<std::int64_t> refreshExpiresIn)
{
    const auto now = std::chrono::system_clock::now();
    return {textChange(accessTokenKey, std::string(accessToken)), dateChange(expirationKey, fromNow(now, expiresIn)),
            textChange(refreshTokenKey, std::move(refreshToken)),
            dateChange(refreshExpirationKey, fromNow(now, refreshExpiresIn))};
}

std::shared_ptr<AuthStatus> madeCurrent()
{
    auto status = std::make_shared<AuthStatus>();
    std::lock_guard lock(currentMutex);
    currentDecided = true;
    currentStatus() = status;
    return status;
}

} // namespace

std::shared_ptr<AuthStatus> AuthStatus::init(std::string_view accessToken, std::optional<std::int64_t> expiresIn,
                                             std::optional<std::string> refreshToken,
                                             std::optional<std::int64_t> refreshExpiresIn,
                                             std::optional<NewSession> newSession, std::string* refusal)
{
    const auto refused = [refusal](std::string why) {
        if (refusal) *refusal = std::move(why);
    };
    // One write: a keychain that refuses it keeps what it held and gives no
    // status, the current one staying as it was; and no reader ever sees a
    // mark with another session's token.
    auto changes = tokenChanges(accessToken, expiresIn, std::move(refreshToken), refreshExpiresIn);
    if (newSession) {
        changes.push_back(textChange(platform::kSessionMarkKey, newSession->mark));
        changes.push_back(textChange(realmKey, newSession->realm));
    }
    std::optional<Notice> notice;
    bool written = false;
    {
        const auto session = platform::SessionLock::take();
        if (!session) {
            platform::SystemLog::warning("The session's lock could not be had; the tokens are not stored: " + session.error());
            refused("the session's lock could not be had: " + session.error());
            return nullptr;
        }
        std::lock_guard ending(endedMutex);
        // A renewal answered for a session whose removal is owed stores nothing.
        if (!newSession && platform::endedSessionKept()) {
            refused("the session ended on this device");
            return nullptr;
        }
        // A new session replaces the items of an ended one still held: its
        // end is read first, to be told all the same; unread, nothing is
        // written over it.
        bool held = true;
        if (newSession && platform::endedSessionKept() && !readOwedNoticeLocked(notice, held)) {
            refused("the keychain could not be read: the ended session's items are kept");
            return nullptr;
        }
        const auto update = keychain().update(changes);
        written = update.has_value();
        if (!written) refused("the keychain: " + update.error().message);
        if (written && newSession) clearOwedLocked();
    }
    // Read, the end is told whether or not the new session could be stored.
    tell(notice);
    if (!written) return nullptr;
    return madeCurrent();
}

std::expected<std::shared_ptr<AuthStatus>, AuthStatus::RenewalRefused> AuthStatus::renew(
    std::string_view accessToken, std::optional<std::int64_t> expiresIn, std::optional<std::string> refreshToken,
    std::optional<std::int64_t> refreshExpiresIn, const std::optional<std::string>& mark,
    const std::optional<std::string>& realm, std::string* refusal)
{
    const auto granted = refreshToken;
    std::expected<bool, platform::KeychainError> written = false;
    {
        const auto session = platform::SessionLock::take();
        if (!session) {
            platform::SystemLog::warning("The session's lock could not be had; the renewal is not stored: " + session.error());
            if (refusal) *refusal = "the session's lock could not be had: " + session.error();
            return std::unexpected(RenewalRefused::notStored);
        }
        std::lock_guard ending(endedMutex);
        // The session ended here, its removal owed: nothing of it is stored again.
        if (!platform::endedSessionKept())
            written = keychain().updateIf(platform::kSessionMarkKey, mark,
                                          tokenChanges(accessToken, expiresIn, std::move(refreshToken), refreshExpiresIn));
    }
    if (!written) {
        if (refusal) *refusal = "the keychain: " + written.error().message;
        return std::unexpected(RenewalRefused::notStored);
    }
    if (!*written) {
        // Nobody will ever send this grant: it ends where it was made.
        platform::SystemLog::warning("A renewal answered for a session no longer stored was not kept; its grant is ended");
        if (granted) tell(Notice{*granted, realm});
        return std::unexpected(RenewalRefused::notThisSession);
    }
    return madeCurrent();
}

std::expected<AuthStatus::Stored, platform::KeychainError> AuthStatus::stored()
{
    auto texts = keychain().strings(sessionKeys);
    if (!texts) return std::unexpected(std::move(texts.error()));
    Stored items;
    std::ranges::move(*texts, std::begin(items.items));
    return items;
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
        const auto stored = keychain().string(accessTokenKey);
        if (!stored) return nullptr;
        currentDecided = true;
        if (*stored) currentStatus() = std::make_shared<AuthStatus>();
    }
    return currentStatus();
}

bool AuthStatus::storeMark(const std::string& mark) { return storeText(platform::kSessionMarkKey, mark); }

bool AuthStatus::resetAuthState(std::optional<std::string> tenant, SessionOf session)
{
    // None named: the session the keychain holds now, and no other. Once
    // the removal can be made (another program may hold the session's lock
    // until then), a session signed in meanwhile is not the one ended.
    if (!session) {
        if (auto mark = keychain().string(platform::kSessionMarkKey)) session = std::move(*mark);
    }
    // Owed before it is tried: no reader finds the session between the two.
    oweEnd(std::move(tenant), std::move(session));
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
    oweNoticeLocked(std::move(tenant));
}

void AuthStatus::noteEndTold()
{
    std::lock_guard lock(endedMutex);
    noticeReadLocked();
}

void AuthStatus::setEndedSessionTeller(EndedSessionTeller tellWith)
{
    std::lock_guard lock(hooksMutex);
    teller() = std::move(tellWith);
}

void AuthStatus::tellEnded(const std::string& refreshToken, const std::optional<std::string>& tenant)
{
    tell(Notice{refreshToken, tenant});
}

void AuthStatus::setRestoreHook(std::function<bool()> restore)
{
    std::lock_guard lock(hooksMutex);
    restoreHook() = std::move(restore);
}

void AuthStatus::settleRestored(bool signedIn)
{
    std::lock_guard lock(currentMutex);
    currentDecided = true;
    currentStatus() = signedIn ? std::make_shared<AuthStatus>() : nullptr;
}

void AuthStatus::endLeftoverSession(std::optional<std::string> tenant, std::optional<std::string> mark)
{
    oweEnd(std::move(tenant), SessionOf(std::move(mark)));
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

bool retryOwedRemoval() { return settleOwed(); }

} // namespace detail
} // namespace plexa
