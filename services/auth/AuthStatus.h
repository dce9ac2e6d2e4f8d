#pragma once
// The signed-in state of the device: access and refresh tokens with their
// expiry dates. Nothing is kept in memory; every value is an item of the
// standard keychain store, which the event collector reads too.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/security/Keychain.h"
#include "services/common/Date.h"

namespace plexa {

class AuthStatus {
public:
    // A status that reads the keychain items as they are.
    AuthStatus() = default;

    // What a new session stores beside its tokens: its mark (kept through
    // renewals, platform::kSessionMarkKey) and the tenant whose realm made
    // it (none: the default realm), to which its end is told.
    struct NewSession {
        std::string mark;
        std::optional<std::string> realm;
    };
    // Stores the tokens and their expiry at now plus each lifetime (no
    // lifetime, no date; no refresh token removes the refresh items), with a
    // new session's mark and realm when `newSession` (a renewal keeps them),
    // in one write, and makes the new status current. None when the keychain
    // refuses the write: nothing is written and the current status stays. A
    // renewal stores nothing while an ended session's removal is owed; a new
    // session replaces its items, their end told first (nothing is written
    // while its refresh token cannot be read). When nothing is written,
    // `refusal` (if given) names the store or lock that refused, and why.
    static std::shared_ptr<AuthStatus> init(std::string_view accessToken, std::optional<std::int64_t> expiresIn,
                                            std::optional<std::string> refreshToken,
                                            std::optional<std::int64_t> refreshExpiresIn,
                                            std::optional<NewSession> newSession = std::nullopt,
                                            std::string* refusal = nullptr);

    // A renewal's tokens, stored into the session they renewed alone: in one
    // transaction of the keychain, and only while it still holds `mark`, the
    // mark read with the refresh token that was sent (none: a session
    // stored without one), as init without a new session stores them. A
    // renewal of a session that is no longer the keychain's (another
    // program, or this one, signed in or out meanwhile), or whose end is
    // owed here, writes nothing: the new grant is told ended, to `realm`
    // (none: the default), and the answer says so. A keychain that refuses
    // the write (or cannot be read), or a session's lock held elsewhere
    // (platform::SessionLock, taken around it as around init), keeps what it
    // held; `refusal` (if given) then names the store or lock that refused,
    // and why.
    enum class RenewalRefused { notStored, notThisSession };
    static std::expected<std::shared_ptr<AuthStatus>, RenewalRefused> renew(
        std::string_view accessToken, std::optional<std::int64_t> expiresIn, std::optional<std::string> refreshToken,
        std::optional<std::int64_t> refreshExpiresIn, const std::optional<std::string>& mark,
        const std::optional<std::string>& realm, std::string* refusal = nullptr);

    // The four items, the session's mark and its realm as stored, read at
    // one moment; fails when the keychain cannot be read.
    struct Stored {
        std::optional<std::string> items[6];
        const std::optional<std::string>& accessToken() const { return items[0]; }
        const std::optional<std::string>& refreshToken() const { return items[2]; }
        const std::optional<std::string>& mark() const { return items[4]; }
        const std::optional<std::string>& realm() const { return items[5]; }
    };
    static std::expected<Stored, platform::KeychainError> stored();

    // The status of the signed-in user: decided once per process, on the
    // first access that can read the keychain, from whether an
    // "Authorization" item exists (none until then); from then on only
    // init, resetAuthState and clearCurrent change it.
    static std::shared_ptr<AuthStatus> current();
    // Gives the stored session `mark` (one stored before sessions had
    // marks). False when the keychain refuses it.
    static bool storeMark(const std::string& mark);
    // Which stored session an end is for: the one whose items carry the mark
    // (an inner none: a session stored without one). Without a value, the
    // one the keychain holds when the end is made.
    using SessionOf = std::optional<std::optional<std::string>>;
    // Removes the four items, the mark and the realm of `session` in one
    // write, under the session's lock (platform::SessionLock), clears the
    // current status and ends the session (SessionStamp): answers to
    // requests sent before it write nothing back. The identity server is
    // told of the end with the refresh token read with the mark before the
    // removal, in the realm the items name (else `tenant`'s; none: the
    // default). Items of another session (another program signed in
    // meanwhile) are neither removed nor told. Without a `session`, the one
    // whose mark the keychain holds at the call; while even the mark cannot
    // be read, whichever the keychain holds when the removal is made.
    // A removal the keychain refuses is owed, never dropped: it is tried
    // again after a while until it is made, and meanwhile no status is
    // current and nothing of the session is sent (platform::endedSessionKept);
    // a new sign-in's write, which replaces every item once their end is
    // read, ends the debt sooner. False when it is owed.
    static bool resetAuthState(std::optional<std::string> tenant = std::nullopt, SessionOf session = std::nullopt);
    // The identity server could not be told that the session ended (its
    // refresh token could not be read): once the owed or coming removal reads
    // it, the session's end is sent to `tenant`'s realm (none: the default).
    static void oweIdentityServerNotice(std::optional<std::string> tenant);

    // The identity server was told of the stored session's end (a sign-out
    // sent with its refresh token): its removal does not tell it again.
    static void noteEndTold();

    // Who tells the identity server a session's end, given its refresh
    // token and tenant (installed by the authentication service).
    using EndedSessionTeller = std::function<void(const std::string& refreshToken, const std::optional<std::string>& tenant)>;
    static void setEndedSessionTeller(EndedSessionTeller teller);
    // Tells the identity server of the end of a session never stored (a
    // grant the device could not keep), through the teller.
    static void tellEnded(const std::string& refreshToken, const std::optional<std::string>& tenant);
    // Who decides, once per process, who is signed in (installed by the user
    // model, whose restore settles this status with settleRestored). An
    // undecided current() asks it first; it answers false when the keychain
    // could not be read, and current() then decides nothing either.
    static void setRestoreHook(std::function<bool()> restore);
    // The restore's decision: the stored session is signed in (its status
    // current) or nobody is.
    static void settleRestored(bool signedIn);
    // Items the restore found with no person of their session stored are
    // what is left of a session ended or replaced on the way: the items
    // carrying `mark` are removed (owed when refused), the identity server
    // told when their refresh token can be read, in the realm they name
    // (else `tenant`'s).
    static void endLeftoverSession(std::optional<std::string> tenant, std::optional<std::string> mark);
    // Clears the current status (used when the signed-in user is cleared).
    static void clearCurrent();
    // Removes the access token and both expiry dates in one write, all or
    // nothing: false when the keychain refuses it. The refresh token stays, for the identity server's
    // logout form; nothing in memory changes.
    static bool removeAllButRefreshToken();

    // The items as read: none when absent, a failure when the keychain
    // cannot be read.
    // "Authorization"
    platform::KeychainRead<std::string> accessToken() const;
    void setAccessToken(const std::optional<std::string>& token);
    // "Authorization-expire"; text that does not parse gives no date.
    platform::KeychainRead<TimePoint> expirationDate() const;
    void setExpirationDate(std::optional<TimePoint> date) { storeExpirationDate(date); }
    // "Authorization-refresh"
    platform::KeychainRead<std::string> refreshToken() const;
    void setRefreshToken(const std::optional<std::string>& token);
    // "Authorization-refresh-expire"
    platform::KeychainRead<TimePoint> refreshExpirationDate() const;
    void setRefreshExpirationDate(std::optional<TimePoint> date) { storeRefreshExpirationDate(date); }

    // A date is stored as rqFormat text; no date removes the item.
    static void storeExpirationDate(std::optional<TimePoint> date);
    static void storeRefreshExpirationDate(std::optional<TimePoint> date);

    // The tokens never leave the keychain: a status encodes as an empty
    // object, and decoding gives a status that reads the keychain.
    nlohmann::json toJSON() const { return nlohmann::json::object(); }
    static std::shared_ptr<AuthStatus> fromJSON(const nlohmann::json&) { return std::make_shared<AuthStatus>(); }
};

namespace detail {
// Tests only: forget the once-per-process decision of AuthStatus::current,
// and any removal owed, as a new process would.
void forgetCurrentAuthStatus();
// Tests only: the owed removal's next try, made now; false while still owed.
bool retryOwedRemoval();
} // namespace detail

} // namespace plexa
