#pragma once
// The signed-in user: account fields, organization, workspaces and roles,
// restored from the user defaults and the keychain at start-up, replaced on
// sign-in and cleared on sign-out.

#include <expected>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/api/ResultView.h"
#include "services/auth/AuthStatus.h"
#include "services/auth/SessionErrors.h"
#include "services/common/Error.h"
#include "services/common/Workspace.h"

namespace platform {
class Image;
}

namespace plexa {

class Organization {
public:
    enum class Keys { name };
    // "organizationName"
    static std::string_view keyText(Keys key);

    explicit Organization(std::string name) : name(std::move(name)) {}
    // The stored organization; none when no name is stored.
    static std::shared_ptr<Organization> init();

    std::string name;
};

namespace detail {
// Decides once who is signed in (the user model installs it as
// AuthStatus's restore hook); false while undecided.
bool restoreStoredSession(bool retry = false);
} // namespace detail

// Names of an account; nothing builds it yet.
struct UserDetails {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
};

namespace Notifications {
// Posted on the main queue when the stored user is restored only after the
// screens were shown with nobody signed in (the keychain could not be read
// at first); the object is the User.
inline constexpr const char* userRestored = "user-restored";
// Posted on the main queue when another program signed in or out on the
// same home and who is signed in here was decided anew from what the home
// holds now; the object is the User, or none for nobody.
inline constexpr const char* sessionChanged = "session-changed";
} // namespace Notifications

class User : public std::enable_shared_from_this<User> {
    struct Tag {};

public:
    // Storage keys: each value lives in the user defaults under "PXData_"
    // followed by the key's text. Nothing is stored under accessToken; the
    // token lives in the keychain.
    enum class Keys {
        id,
        externalId,
        verified,
        disabled,
        email,
        firstName,
        lastName,
        avatar,
        language,
        phoneNumber,
        country,
        accessToken,
        additionalProperties,
        workspaces,
        roles,
        labels,
    };
    static std::string_view keyText(Keys key);

    // The signed-in user; the first call restores it once from the stored
    // keys (thread-safe, detail::restoreStoredSession), nothing when the
    // restore fails. While a restore the keychain kept from deciding waits
    // for its retry, calls give nothing at once.
    static std::shared_ptr<User> current();
    // The signed-in user (none: nobody) once the stored session is decided;
    // why it cannot be while it is not (the settings could not be read, or
    // the keychain could not be read now). A command acting for the person
    // signed in fails on it rather than act as nobody. Never waits for a
    // retry.
    static std::expected<std::shared_ptr<User>, std::string> decided();

    // The stored user, when it is complete and a token is stored; each
    // failure logs why (a missing organization name silently).
    static std::shared_ptr<User> init();
    // Every other field takes its initial value. Users live in shared
    // pointers only, since saving one makes it current.
    static std::shared_ptr<User> init(std::optional<std::string> id, std::string email,
                                      std::shared_ptr<Organization> organization)
    {
        return std::make_shared<User>(Tag{}, std::move(id), std::move(email), std::move(organization));
    }
    User(Tag, std::optional<std::string> id, std::string email, std::shared_ptr<Organization> organization);
    // The account a sign-up asks for: no id, organization "Unknown". Never
    // becomes current.
    static std::shared_ptr<User> init(std::string email, std::optional<std::string> firstName,
                                      std::optional<std::string> lastName,
                                      std::optional<nlohmann::json> additionalProperties,
                                      std::optional<std::string> phoneNumber, std::optional<std::string> language,
                                      std::optional<std::string> country, std::optional<std::string> externalId,
                                      std::optional<std::vector<Workspace>> workspaces);
    // From the user fields of a user answer (a MobileUserFieldsFragment);
    // the new user becomes current, nothing is stored. A fragment missing a
    // required field gives the error and changes nothing.
    static std::expected<std::shared_ptr<User>, DecodingError> init(const ResultView& fragment);
    // The same user, made without becoming current: a sign-in's new person
    // until the sign-in has completed.
    static std::expected<std::shared_ptr<User>, DecodingError> make(const ResultView& fragment);
    // The current user, updated from a user answer when the answer is that
    // user (the same id); otherwise a new current user made from it, so that
    // nothing of an earlier person carries over. A malformed fragment
    // changes nothing.
    static std::expected<std::shared_ptr<User>, DecodingError> currentUpdated(const ResultView& fragment);
    // Makes `user` and its tokens the signed-in session in one step, under
    // the session's lock (platform::SessionLock): no other program sees
    // one write without the other. The new session gets a mark that the person (with `save`, stored in one
    // write of the settings) and the tokens (then stored in one write of the
    // keychain, AuthStatus::init) both carry, so that a launch pairs them
    // only when both were stored; then the user becomes current and the
    // session before ends (SessionStamp), so that its late answers change
    // nothing. When the device refuses, the settings are put back as they
    // were, the session before stays as it was (an ended one stays ended,
    // its removal owed) and the result says which step failed: the new
    // session could not be stored (storing; so too when the lock is held
    // elsewhere, nothing written), with the store or lock that refused it
    // and why. Settings that cannot be put
    // back would pair no stored session: the session before ends then.
    static std::expected<void, SessionStorageError> signIn(const std::shared_ptr<User>& user, std::string_view accessToken,
                       std::optional<std::int64_t> expiresIn, std::optional<std::string> refreshToken,
                       std::optional<std::int64_t> refreshExpiresIn, bool save);

    // Copies the user fields of a fragment into this user (not its id) and
    // saves it. Every field is checked first: a malformed fragment changes
    // nothing.
    std::expected<void, DecodingError> update(const ResultView& from);

    // Why a save stored nothing: the home holds another session than this
    // user's (another program signed in or out), or the device could not
    // be used (`reason` names the store and why).
    struct NotKept {
        bool otherSession = false;
        std::string reason;
    };
    // Stores every field with the mark of the user's session, in one write
    // of the user defaults, and makes this user current: only while the
    // home holds this user's session (the keychain's items carry its mark),
    // read and written under the session's lock
    // (platform::SessionLock). Work of a session the home no longer holds
    // stores nothing: this user is not made current, and who is signed in
    // is decided anew from the home (Notifications::sessionChanged).
    void save();
    // Saves; fails when nothing was stored: the home holds another session,
    // or the device refused (the user is then held in memory only).
    std::expected<void, NotKept> keep();
    // Ends the user's session, by its mark, under the session's lock: its
    // stored person leaves the user defaults in one write, its keychain
    // items go (owed when refused; the identity server told,
    // AuthStatus::resetAuthState), and User::current is absent. Either
    // removal alone leaves no stored session that a launch pairs. What
    // another program stored meanwhile stays as it is, its grant untold;
    // when the keychain holds such a session, who is signed in is decided
    // anew from the home (Notifications::sessionChanged). The object keeps
    // its fields.
    void clear();
    // Clears the current user as clear() does; with none current (nobody,
    // or a restore still undecided), the session the home holds when the
    // end is asked (its stored person, its items; nothing of a session
    // another program stores before the removal can be made) and the token
    // status all the same. From then on no restore of this process brings
    // the session back.
    static void clearSignedIn();
    // For the rest of this process, `user` (or nobody) is the person
    // signed in, held in memory only: the stored session is never read,
    // restored, written or ended from here on (a tool given a token of its
    // own). The token status is nobody's: nothing is renewed.
    static void actAs(std::shared_ptr<User> user);
    // Takes the session shown here (by its mark; with nobody shown, the one
    // the home holds) off the device, all or nothing, under the session's
    // lock, before a sign-out the person asked for: the stored user leaves
    // the defaults in one write, then the keychain's tokens but the refresh
    // token go (AuthStatus::removeAllButRefreshToken). When the defaults or
    // the keychain refuse, or the lock cannot be had, what was removed is
    // put back: refused. When the home holds another session, nothing is
    // removed: notHeld. Nothing in memory changes: User::current and the
    // token status stay.
    enum class Removal { removed, refused, notHeld };
    static Removal removeStoredSession();
    // Follows the session the home holds: when its keychain holds another
    // session than the one shown here (another program signed in or out;
    // with nobody shown, any session), who is signed in is decided anew
    // from the home, as at launch (Notifications::sessionChanged), and the
    // answer is false. True, and nothing changes, while the home holds the
    // session shown, or while that cannot be told: the home cannot be read,
    // the restore is undecided, this process is changing the session, an
    // end of it is owed here, or the person is acted as in memory.
    static bool followHome();
    // A value replaces the key's, none removes it; stored on the next save.
    void setAdditionalProperty(std::optional<nlohmann::json> value, const std::string& forKey);

    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    const std::shared_ptr<AuthStatus>& authStatus() const { return authStatus_; }
    void setAuthStatus(std::shared_ptr<AuthStatus> status) { authStatus_ = std::move(status); }
    // The keychain's "Authorization" item; none removes it.
    // None when absent; a failure when the keychain cannot be read.
    platform::KeychainRead<std::string> accessToken() const;
    void setAccessToken(const std::optional<std::string>& token);
    const std::optional<std::string>& id() const { return id_; }
    const std::optional<std::string>& externalId() const { return externalId_; }
    // Going from a value to none marks the external id for deletion.
    void setExternalId(std::optional<std::string> externalId);
    bool needDeleteExternalId() const { return needDeleteExternalId_; }
    void setNeedDeleteExternalId(bool value) { needDeleteExternalId_ = value; }
    bool verified() const { return verified_; }
    void setVerified(bool value) { verified_ = value; }
    bool disabled() const { return disabled_; }
    void setDisabled(bool value) { disabled_ = value; }
    const std::optional<std::string>& firstName() const { return firstName_; }
    void setFirstName(std::optional<std::string> value) { firstName_ = std::move(value); }
    const std::optional<std::string>& lastName() const { return lastName_; }
    void setLastName(std::optional<std::string> value) { lastName_ = std::move(value); }
    // The avatar link.
    const std::optional<std::string>& avatar() const { return avatar_; }
    void setAvatar(std::optional<std::string> value) { avatar_ = std::move(value); }
    // In memory only.
    const std::shared_ptr<platform::Image>& downloadedAvatar() const { return downloadedAvatar_; }
    void setDownloadedAvatar(std::shared_ptr<platform::Image> image) { downloadedAvatar_ = std::move(image); }
    const std::shared_ptr<Organization>& organization() const { return organization_; }
    const std::optional<std::vector<Workspace>>& workspaces() const { return workspaces_; }
    void setWorkspaces(std::optional<std::vector<Workspace>> value) { workspaces_ = std::move(value); }
    const std::optional<std::vector<Role>>& roles() const { return roles_; }
    void setRoles(std::optional<std::vector<Role>> value) { roles_ = std::move(value); }
    // The third ':'-piece of the id (empty pieces dropped) cut before its
    // first '#'; "public" without id; "" for an id outside those limits.
    std::string tenant() const;
    const std::optional<std::string>& language() const { return language_; }
    void setLanguage(std::optional<std::string> value) { language_ = std::move(value); }
    const std::optional<std::string>& country() const { return country_; }
    void setCountry(std::optional<std::string> value) { country_ = std::move(value); }
    const std::optional<std::string>& phoneNumber() const { return phoneNumber_; }
    void setPhoneNumber(std::optional<std::string> value) { phoneNumber_ = std::move(value); }
    // A JSON object when present.
    const std::optional<nlohmann::json>& additionalProperties() const { return additionalProperties_; }
    // The mark of the session this user was signed in with (the keychain's
    // platform::kSessionMarkKey), stored with the user; none for a user of
    // no session, or one stored before sessions had marks.
    const std::optional<std::string>& sessionMark() const { return sessionMark_; }
    void setAdditionalProperties(std::optional<nlohmann::json> value) { additionalProperties_ = std::move(value); }
    const std::optional<std::vector<std::string>>& labels() const { return labels_; }
    void setLabels(std::optional<std::vector<std::string>> value) { labels_ = std::move(value); }

private:
    friend bool detail::restoreStoredSession(bool retry);
    static void setCurrent(std::shared_ptr<User> user);
    // The user stored in the defaults with its session's mark, none when
    // incomplete; the keychain is not read.
    static std::shared_ptr<User> fromDefaults();
    // Stores every field and the session's mark in one write; why not when
    // the defaults refuse it (they then hold what they held).
    std::expected<void, std::string> write() const;

    std::string email_;
    std::shared_ptr<AuthStatus> authStatus_;
    std::optional<std::string> id_;
    std::optional<std::string> externalId_;
    bool needDeleteExternalId_ = false;
    bool verified_ = false;
    bool disabled_ = false;
    std::optional<std::string> firstName_;
    std::optional<std::string> lastName_;
    std::optional<std::string> avatar_;
    std::shared_ptr<platform::Image> downloadedAvatar_;
    std::shared_ptr<Organization> organization_;
    std::optional<std::vector<Workspace>> workspaces_;
    std::optional<std::vector<Role>> roles_;
    std::optional<std::string> language_;
    std::optional<std::string> country_;
    std::optional<std::string> phoneNumber_;
    std::optional<nlohmann::json> additionalProperties_;
    std::optional<std::vector<std::string>> labels_;
    std::optional<std::string> sessionMark_;
};

// One stored value of the user or its organization.
class PXUserDefaults {
public:
    // The standard user defaults' value under "PXData_" and the key's text.
    static std::optional<nlohmann::json> value(User::Keys key);
    static std::optional<nlohmann::json> value(Organization::Keys key);
};

// Whether the text reads as a link: an absolute or relative URL reference
// made only of the characters a URL allows, with well-formed escapes.
bool isLink(std::string_view text);

namespace detail {
// Tests only: forget the restored user so the next User::current() restores again.
void forgetCurrentUser();
} // namespace detail

} // namespace plexa
