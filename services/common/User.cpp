#include "services/common/User.h"

#include <cctype>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <ranges>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/FormEncoding.h"
#include "platform/security/SessionLock.h"
#include "services/common/Bytes.h"
#include "services/common/Keychain.h"
#include "services/common/Log.h"
#include "services/common/SignedInUser.h"

namespace plexa {

namespace {

constexpr std::string_view kPrefix = "PXData_";

std::string storageKey(std::string_view keyText) { return std::string(kPrefix) + std::string(keyText); }

platform::UserDefaults& defaults() { return *platform::UserDefaults::standard(); }

// The mark of the session the stored user belongs to, under "PXData_session":
// the keychain's mark of that session.
constexpr std::string_view kSessionMarkText = "session";

using Change = platform::UserDefaults::Change;

// Every key a stored user is kept under, its organization's name aside.
constexpr User::Keys storedKeys[] = {User::Keys::id, User::Keys::verified, User::Keys::disabled, User::Keys::externalId,
                                     User::Keys::email, User::Keys::firstName, User::Keys::lastName, User::Keys::avatar,
                                     User::Keys::country, User::Keys::phoneNumber, User::Keys::language,
                                     User::Keys::additionalProperties, User::Keys::workspaces, User::Keys::roles,
                                     User::Keys::labels};

// Every storage key of a stored user: its fields, its organization's name
// and its session's mark.
std::vector<std::string> storedUserKeys()
{
    std::vector<std::string> keys;
    for (auto key : storedKeys) keys.push_back(storageKey(User::keyText(key)));
    keys.push_back(storageKey(Organization::keyText(Organization::Keys::name)));
    keys.push_back(storageKey(kSessionMarkText));
    return keys;
}

// The stored user as it is now, as changes that put it back.
std::vector<Change> storedUserNow()
{
    std::vector<Change> values;
    for (auto& key : storedUserKeys()) {
        auto value = defaults().object(key);
        values.emplace_back(std::move(key), std::move(value));
    }
    return values;
}

bool anyStoredUserKey()
{
    return std::ranges::any_of(storedUserKeys(), [](const std::string& key) { return defaults().object(key).has_value(); });
}

// Removes the stored user in one write; false when the defaults refuse it.
bool removeStoredUser()
{
    std::vector<Change> removals;
    for (auto& key : storedUserKeys()) removals.emplace_back(std::move(key), std::nullopt);
    auto removed = defaults().update(removals);
    if (!removed) Log("The signed-in user could not be removed from the settings: " + removed.error(), LogLevel::warning);
    return removed.has_value();
}

// The session the home holds now, read under the session's lock: the mark
// of the person in the settings (read anew) and the mark of the keychain's
// items, each none when absent, or why it could not be read.
struct HomeSession {
    std::expected<std::optional<std::string>, std::string> person;
    bool personStored = false;
    std::expected<std::optional<std::string>, std::string> keychain;

    // Whether both stores are read and the keychain's items carry `mark`:
    // the home holds that session (its person may be held in memory only,
    // by a sign-in that was not to be remembered).
    bool holds(const std::optional<std::string>& mark) const { return person && keychain && *keychain == mark; }

    // Whether a person of the session `mark` is stored: one carrying its
    // mark, or one stored without a mark beside that session's items.
    bool personOf(const std::optional<std::string>& mark) const
    {
        return person && personStored && (*person == mark || (!*person && keychain && *keychain == mark));
    }
};

HomeSession homeSession()
{
    HomeSession home{std::nullopt, false, std::nullopt};
    if (auto fresh = defaults().refresh(); !fresh) {
        home.person = std::unexpected("the settings could not be read: " + fresh.error());
    } else {
        auto mark = defaults().object(storageKey(kSessionMarkText));
        home.person = mark && mark->is_string() ? std::optional(mark->get<std::string>()) : std::nullopt;
        home.personStored = anyStoredUserKey();
    }
    if (auto mark = standardKeychain()->string(platform::kSessionMarkKey); !mark)
        home.keychain = std::unexpected("the keychain could not be read: " + mark.error().message);
    else
        home.keychain = std::move(*mark);
    return home;
}

std::string lockRefused(const std::string& why) { return "the session's lock could not be had: " + why; }

std::optional<nlohmann::json> optionalJSON(const std::optional<std::string>& text)
{
    return text ? std::optional<nlohmann::json>(*text) : std::nullopt;
}

std::optional<std::string> storedText(User::Keys key)
{
    auto value = PXUserDefaults::value(key);
    return value && value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::optional<bool> storedBool(User::Keys key)
{
    auto value = PXUserDefaults::value(key);
    return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
}

// A stored list: byte data holding its JSON form, read as the settings file
// is (whole, and no deeper than any value the app writes).
template <class T>
std::optional<std::vector<T>> storedList(User::Keys key,
                                         std::expected<std::vector<T>, DecodingError> (*decode)(const nlohmann::json&))
{
    auto value = PXUserDefaults::value(key);
    if (!value || !value->is_binary()) return std::nullopt;
    const auto& bytes = value->get_binary();
    const auto json = platform::parseBoundedJSON(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!json) return std::nullopt;
    auto list = decode(*json);
    return list ? std::optional(std::move(*list)) : std::nullopt;
}

template <class T>
nlohmann::json listData(const std::optional<std::vector<T>>& list)
{
    const auto text = list ? toJSON(*list).dump() : std::string("null");
    return nlohmann::json::binary(Bytes(text.begin(), text.end()));
}

// The user fields of a user answer, read and checked before any is applied.
struct FragmentFields {
    std::string id;
    std::string email;
    std::string organizationName;
    std::optional<std::string> externalId;
    bool verified = false;
    bool disabled = false;
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> avatarHref;
    std::optional<std::string> phone;
    std::optional<std::string> country;
    std::vector<std::string> labels;
};

std::expected<const nlohmann::json*, DecodingError> requiredField(const nlohmann::json& object, std::string_view key,
                                                                  nlohmann::json::value_t type, std::string_view typeName)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::unexpected(DecodingError::keyNotFound(key));
    const bool matches = type == nlohmann::json::value_t::boolean ? it->is_boolean() : it->type() == type;
    if (!matches) return std::unexpected(DecodingError::typeMismatch(key, typeName));
    return &*it;
}

std::optional<std::string> optionalText(const nlohmann::json& object, std::string_view key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
}

std::expected<FragmentFields, DecodingError> readFragment(const nlohmann::json& fields)
{
    using Type = nlohmann::json::value_t;
    if (!fields.is_object()) return std::unexpected(DecodingError::typeMismatch("user", "object"));
    FragmentFields read;
    auto text = [&](std::string_view key, std::string& into) -> std::expected<void, DecodingError> {
        auto value = requiredField(fields, key, Type::string, "text");
        if (!value) return std::unexpected(value.error());
        into = (*value)->get<std::string>();
        return {};
    };
    auto boolean = [&](std::string_view key, bool& into) -> std::expected<void, DecodingError> {
        auto value = requiredField(fields, key, Type::boolean, "boolean");
        if (!value) return std::unexpected(value.error());
        into = (*value)->get<bool>();
        return {};
    };
    if (auto r = text("id", read.id); !r) return std::unexpected(r.error());
    if (auto r = text("email", read.email); !r) return std::unexpected(r.error());
    auto organization = requiredField(fields, "organization", Type::object, "object");
    if (!organization) return std::unexpected(organization.error());
    auto organizationName = requiredField(**organization, "name", Type::string, "text");
    if (!organizationName) return std::unexpected(organizationName.error());
    read.organizationName = (*organizationName)->get<std::string>();
    if (auto r = boolean("verified", read.verified); !r) return std::unexpected(r.error());
    if (auto r = boolean("disabled", read.disabled); !r) return std::unexpected(r.error());
    read.externalId = optionalText(fields, "externalId");
    read.firstName = optionalText(fields, "firstName");
    read.lastName = optionalText(fields, "lastName");
    read.phone = optionalText(fields, "phone");
    read.country = optionalText(fields, "country");
    if (auto avatar = fields.find("avatar"); avatar != fields.end() && avatar->is_object()) {
        auto href = requiredField(*avatar, "href", Type::string, "text");
        if (!href) return std::unexpected(href.error());
        read.avatarHref = (*href)->get<std::string>();
    }
    auto labels = requiredField(fields, "labels", Type::array, "list of text");
    if (!labels) return std::unexpected(labels.error());
    for (const auto& label : **labels) {
        if (!label.is_string()) return std::unexpected(DecodingError::typeMismatch("labels", "list of text"));
        read.labels.push_back(label.get<std::string>());
    }
    return read;
}

// Whether a token is stored for the person stored, logged (never the token).
bool hasTokenLogged(bool hasToken)
{
    Log(std::string("Access token: ") + (hasToken ? "present" : "nil"), LogLevel::debug);
    if (!hasToken) Log("The user has no accessToken...", LogLevel::warning);
    return hasToken;
}

std::optional<std::string> link(std::optional<std::string> text)
{
    return text && isLink(*text) ? text : std::nullopt;
}

std::mutex currentMutex;
// Whether the stored user was restored (or another was made current), under
// restoreMutex: a restore the keychain could not read leaves it false, and
// sets restoreFailed.
std::mutex restoreMutex;
bool restoreSettled = false;
bool restoreFailed = false;
bool restoreRetryPending = false;
// Why the last try could not decide: the store that could not be read, and why.
std::string restoreError;
// Set by User::actAs: the stored session is left alone for good.
std::atomic<bool> actingInMemory = false;
// Counts the restores forgotten (tests) and the retries a decision made
// here (User::setCurrent) made needless: a retry of an earlier one does
// nothing.
unsigned restoreGeneration = 0;
std::shared_ptr<User>* currentUser = new std::shared_ptr<User>;

// Counts the changes of the stored session this process is making: while
// one is under way, the keychain holding another mark than the person
// current is this process's own doing.
std::atomic<int> changingHere = 0;
struct SessionChangeHere {
    SessionChangeHere() { ++changingHere; }
    ~SessionChangeHere() { --changingHere; }
    SessionChangeHere(const SessionChangeHere&) = delete;
    SessionChangeHere& operator=(const SessionChangeHere&) = delete;
};

void sessionChangedElsewhere();

// The networking layer asks the user model who is signed in.
const bool lookupInstalled = [] {
    setSignedInUserLookup([]() -> std::optional<SignedInUser> {
        auto user = User::current();
        return user ? std::optional(SignedInUser{user->tenant(), user->sessionMark()}) : std::nullopt;
    });
    platform::setSessionChangedElsewhereHandler([](const std::optional<std::string>&) { sessionChangedElsewhere(); });
    AuthStatus::setRestoreHook([] { return detail::restoreStoredSession(); });
    return true;
}();

} // namespace

namespace detail {

// Decides once who is signed in: the person stored with the session's items,
// or nobody. The two are paired only when the person carries the mark of
// the session the keychain holds (or, stored before sessions had marks,
// none: it takes the session's mark then). Whatever else is stored is what a
// session ended or replaced on the way left (a step refused, or the program
// stopped between the two stores): nobody is signed in, the person is
// removed from the settings, the items from the keychain, and the identity
// server is told. The status the requests read is settled by the same
// decision. A store that cannot be read decides nothing: settings that
// could not be read leave nobody signed in for this run, nothing removed;
// a keychain that cannot be read now is tried again a second later, off
// the calling thread, which alone waits for it (a restore decided late is
// announced: userRestored). Both stores are read, paired and cleaned under
// the session's lock, so that what another program writes meanwhile is
// seen whole or not at all; a lock held elsewhere decides nothing either.
bool restoreStoredSession(bool retry)
{
    {
        std::lock_guard restoring(restoreMutex);
        if (restoreSettled) return true;
        // Undecided, with its retry under way: the caller waits for nothing.
        if (restoreRetryPending && !retry) return false;
    }
    // Taken before anything of this process is held, as every holder does.
    const auto session = platform::SessionLock::take();
    std::shared_ptr<User> restored;
    bool late = false;
    {
        std::lock_guard restoring(restoreMutex);
        if (restoreSettled) return true;
        if (restoreRetryPending && !retry) return false;
        if (defaults().unreadable()) {
            Log("The settings could not be read: nobody is signed in until they can be", LogLevel::warning);
            AuthStatus::settleRestored(false);
            restoreSettled = true;
            restoreRetryPending = false;
            restoreFailed = false;
            return true;
        }
        // A store that cannot be read now decides nothing: tried again a
        // second later, off the calling thread.
        const auto retryLater = [](std::string why) {
            restoreError = std::move(why);
            restoreFailed = true;
            restoreRetryPending = true;
            platform::DispatchQueue::global().asyncAfter(std::chrono::seconds(1), [generation = restoreGeneration] {
                {
                    // A restore forgotten (tests) is not retried.
                    std::lock_guard again(restoreMutex);
                    if (generation != restoreGeneration) return;
                }
                (void)restoreStoredSession(true);
            });
            return false;
        };
        if (!session) return retryLater(lockRefused(session.error()));
        // The settings as they are now: another program may have signed in
        // or out since they were read.
        if (auto fresh = defaults().refresh(); !fresh) return retryLater("the settings could not be read: " + fresh.error());
        const auto stored = AuthStatus::stored();
        if (!stored) return retryLater("the keychain could not be read: " + stored.error().message);
        // Nobody's until decided: the person read below asks for the status.
        AuthStatus::settleRestored(false);
        auto person = User::fromDefaults();
        const bool hasToken = person && hasTokenLogged(stored->accessToken().has_value());
        // Items of a session ended in this run, their removal owed, are nobody's.
        const bool paired = hasToken && !platform::endedSessionKept()
                            && (!person->sessionMark_ || person->sessionMark_ == stored->mark());
        if (paired && !person->sessionMark_) {
            // Stored before sessions had marks: both take the session's mark,
            // the person only once the keychain holds it.
            auto mark = stored->mark();
            if (!mark) {
                mark = platform::UUID().uuidString();
                if (!AuthStatus::storeMark(*mark)) mark.reset();
            }
            if (mark) {
                person->sessionMark_ = mark;
                (void)person->write();
            }
        }
        AuthStatus::settleRestored(paired);
        if (paired) {
            person->authStatus_ = AuthStatus::current();
            restored = std::move(person);
        } else {
            if (anyStoredUserKey()) (void)removeStoredUser();
            const bool anyItem = std::ranges::any_of(stored->items, [](const auto& item) { return item.has_value(); });
            if (anyItem) AuthStatus::endLeftoverSession(std::nullopt, stored->mark());
        }
        restoreSettled = true;
        restoreRetryPending = false;
        late = restoreFailed && restored;
        // Announced once: a later decision anew is told as such.
        restoreFailed = false;
        std::lock_guard lock(currentMutex);
        *currentUser = restored;
    }
    if (late) {
        platform::DispatchQueue::main().async(
            [restored] { platform::NotificationCenter::defaultCenter().post(Notifications::userRestored, restored); });
    }
    return true;
}

} // namespace detail

namespace {

// The home holds another session than the one this program worked for:
// another program signed in or out on it. Who is signed in is decided anew,
// as at launch, from what the home holds now; the screens are told
// (sessionChanged), and answers to requests of the session shown before
// change nothing. With `onlyWhileShown`, nothing happens while nobody is
// shown here.
void decideAnew(bool onlyWhileShown)
{
    bool anyoneShown;
    {
        std::lock_guard restoring(restoreMutex);
        // Undecided, the restore under way decides from what the home holds.
        if (!restoreSettled) return;
        std::lock_guard lock(currentMutex);
        anyoneShown = *currentUser != nullptr;
        if (onlyWhileShown && !anyoneShown) return;
        restoreSettled = false;
        *currentUser = nullptr;
    }
    Log("Another program changed the session signed in on this device: deciding anew who is signed in", LogLevel::info);
    AuthStatus::settleRestored(false);
    SessionStamp::endSession();
    // Undecided (a store could not be read), nobody is shown until the
    // retry decides and announces who it finds (userRestored).
    (void)detail::restoreStoredSession();
    std::shared_ptr<User> now;
    {
        std::lock_guard lock(currentMutex);
        now = *currentUser;
    }
    // Nobody shown before and after: the screens have nothing to follow.
    if (!anyoneShown && !now) return;
    platform::DispatchQueue::main().async(
        [now] { platform::NotificationCenter::defaultCenter().post(Notifications::sessionChanged, now); });
}

// A road found the keychain holding another session than the person shown.
void sessionChangedElsewhere()
{
    if (actingInMemory || changingHere > 0) return;
    decideAnew(true);
}

} // namespace

bool User::followHome()
{
    if (actingInMemory || changingHere > 0) return true;
    bool anyoneShown;
    std::optional<std::string> shownMark;
    {
        std::lock_guard restoring(restoreMutex);
        // Undecided, the restore under way decides from what the home holds.
        if (!restoreSettled) return true;
        std::lock_guard lock(currentMutex);
        anyoneShown = *currentUser != nullptr;
        if (anyoneShown) shownMark = (*currentUser)->sessionMark_;
    }
    // A person without a mark has nothing to be checked by (as a request's
    // bearer). With nobody shown, items of a session ended here whose
    // removal is owed are no session to follow, and settings that could
    // not be read leave nobody signed in for this run.
    if (anyoneShown && !shownMark) return true;
    if (!anyoneShown && (platform::endedSessionKept() || defaults().unreadable())) return true;
    const auto held = standardKeychain()->string(platform::kSessionMarkKey);
    if (!held || *held == shownMark) return true;
    decideAnew(anyoneShown);
    return false;
}

namespace {

// Ends `session` on the device, under the session's lock: its person leaves
// the settings and its items the keychain (AuthStatus::resetAuthState, which
// tells its end), only while they carry its mark; what another program
// stored meanwhile stays as it is. Without a value, the session the home
// holds when the end is asked. True when the keychain holds another session,
// which this program then follows.
bool endStoredSession(AuthStatus::SessionOf session, std::optional<std::string> tenant)
{
    const auto lock = platform::SessionLock::take();
    std::optional<HomeSession> home;
    if (lock)
        home = homeSession();
    else
        Log(lockRefused(lock.error()) + "; the end is made once it can be", LogLevel::warning);
    if (home && !session && home->keychain) session = *home->keychain;
    if (home && session && home->personOf(*session)) (void)removeStoredUser();
    (void)AuthStatus::resetAuthState(std::move(tenant), session);
    return home && home->keychain && *home->keychain && session && *home->keychain != *session;
}

} // namespace

bool isLink(std::string_view text)
{
    if (text.empty()) return false;
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return false;
            i += 2;
        } else if (!(c < 0x80 && std::isalnum(c)) && allowed.find(static_cast<char>(c)) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

std::string_view Organization::keyText(Keys) { return "organizationName"; }

std::shared_ptr<Organization> Organization::init()
{
    auto name = PXUserDefaults::value(Keys::name);
    if (!name || !name->is_string()) return nullptr;
    return std::make_shared<Organization>(name->get<std::string>());
}

std::string_view User::keyText(Keys key)
{
    switch (key) {
    case Keys::id: return "id";
    case Keys::externalId: return "externalId";
    case Keys::verified: return "verified";
    case Keys::disabled: return "disabled";
    case Keys::email: return "email";
    case Keys::firstName: return "firstName";
    case Keys::lastName: return "lastName";
    case Keys::avatar: return "avatar";
    case Keys::language: return "language";
    case Keys::phoneNumber: return "phoneNumber";
    case Keys::country: return "country";
    case Keys::accessToken: return "accessToken";
    case Keys::additionalProperties: return "additionalProperties";
    case Keys::workspaces: return "workspaces";
    case Keys::roles: return "roles";
    case Keys::labels: return "labels";
    }
    return "";
}

std::optional<nlohmann::json> PXUserDefaults::value(User::Keys key)
{
    return defaults().object(storageKey(User::keyText(key)));
}

std::optional<nlohmann::json> PXUserDefaults::value(Organization::Keys key)
{
    return defaults().object(storageKey(Organization::keyText(key)));
}

User::User(Tag, std::optional<std::string> id, std::string email, std::shared_ptr<Organization> organization)
    : email_(std::move(email)), authStatus_(AuthStatus::current()), id_(std::move(id)), organization_(std::move(organization))
{
}

std::shared_ptr<User> User::current()
{
    // A keychain that cannot be read now decides nothing: nobody is current
    // until it can.
    (void)detail::restoreStoredSession();
    std::lock_guard lock(currentMutex);
    return *currentUser;
}

std::expected<std::shared_ptr<User>, std::string> User::decided()
{
    if (!actingInMemory) {
        if (auto why = defaults().unreadable()) return std::unexpected("the settings could not be read: " + *why);
        if (!detail::restoreStoredSession()) {
            std::lock_guard restoring(restoreMutex);
            return std::unexpected(restoreError);
        }
    }
    std::lock_guard lock(currentMutex);
    return *currentUser;
}

void User::setCurrent(std::shared_ptr<User> user)
{
    // Settle the one-time restore first, so it cannot overwrite this later.
    {
        std::lock_guard restoring(restoreMutex);
        restoreSettled = true;
        // Decided here: a retry still to come decides nothing, and a
        // decision anew later is not left waiting for it.
        if (restoreRetryPending) {
            restoreRetryPending = false;
            restoreFailed = false;
            ++restoreGeneration;
        }
    }
    std::lock_guard lock(currentMutex);
    *currentUser = std::move(user);
}

std::shared_ptr<User> User::init()
{
    auto user = fromDefaults();
    if (!user) return nullptr;
    const auto token = standardKeychain()->string("Authorization");
    if (!hasTokenLogged(token && token->has_value()) || !user->authStatus_) return nullptr;
    return user;
}

std::shared_ptr<User> User::fromDefaults()
{
    auto fail = [](std::string_view message) -> std::shared_ptr<User> {
        Log(message, LogLevel::warning);
        return nullptr;
    };
    auto id = storedText(Keys::id);
    if (!id) return fail("The user has no identifer");
    auto externalId = storedText(Keys::externalId);
    auto verified = storedBool(Keys::verified);
    if (!verified) return fail("The user has no status verified");
    auto disabled = storedBool(Keys::disabled);
    if (!disabled) return fail("The user has no status disabled");
    auto email = storedText(Keys::email);
    if (!email) return fail("The user has no email");
    auto organization = Organization::init();
    if (!organization) return nullptr;

    auto user = init(std::move(id), std::move(*email), std::move(organization));
    user->externalId_ = std::move(externalId);
    user->verified_ = *verified;
    user->disabled_ = *disabled;
    user->firstName_ = storedText(Keys::firstName);
    user->lastName_ = storedText(Keys::lastName);
    user->avatar_ = link(storedText(Keys::avatar));
    user->language_ = storedText(Keys::language);
    user->country_ = storedText(Keys::country);
    user->phoneNumber_ = storedText(Keys::phoneNumber);
    user->workspaces_ = storedList<Workspace>(Keys::workspaces, workspacesFromJSON);
    user->roles_ = storedList<Role>(Keys::roles, rolesFromJSON);
    if (auto labels = PXUserDefaults::value(Keys::labels); labels && labels->is_array()
        && std::ranges::all_of(*labels, [](const nlohmann::json& label) { return label.is_string(); })) {
        user->labels_ = labels->get<std::vector<std::string>>();
    }
    if (auto properties = PXUserDefaults::value(Keys::additionalProperties); properties && properties->is_object()) {
        user->additionalProperties_ = std::move(*properties);
    }
    if (auto mark = defaults().object(storageKey(kSessionMarkText)); mark && mark->is_string())
        user->sessionMark_ = mark->get<std::string>();
    return user;
}

std::shared_ptr<User> User::init(std::string email, std::optional<std::string> firstName,
                                 std::optional<std::string> lastName, std::optional<nlohmann::json> additionalProperties,
                                 std::optional<std::string> phoneNumber, std::optional<std::string> language,
                                 std::optional<std::string> country, std::optional<std::string> externalId,
                                 std::optional<std::vector<Workspace>> workspaces)
{
    auto user = init(std::nullopt, std::move(email), std::make_shared<Organization>("Unknown"));
    user->firstName_ = std::move(firstName);
    user->lastName_ = std::move(lastName);
    user->additionalProperties_ = std::move(additionalProperties);
    user->phoneNumber_ = std::move(phoneNumber);
    user->language_ = std::move(language);
    user->country_ = std::move(country);
    user->externalId_ = std::move(externalId);
    user->workspaces_ = std::move(workspaces);
    return user;
}

std::expected<std::shared_ptr<User>, DecodingError> User::init(const ResultView& fragment)
{
    auto user = make(fragment);
    if (user) setCurrent(*user);
    return user;
}

std::expected<std::shared_ptr<User>, DecodingError> User::make(const ResultView& fragment)
{
    auto read = readFragment(fragment.resultFields());
    if (!read) return std::unexpected(read.error());
    auto user = init(read->id, read->email, std::make_shared<Organization>(read->organizationName));
    user->externalId_ = read->externalId;
    user->verified_ = read->verified;
    user->disabled_ = read->disabled;
    user->firstName_ = read->firstName;
    user->lastName_ = read->lastName;
    user->avatar_ = link(read->avatarHref);
    user->phoneNumber_ = read->phone;
    user->country_ = read->country;
    user->labels_ = read->labels;
    return user;
}

std::expected<std::shared_ptr<User>, DecodingError> User::currentUpdated(const ResultView& fragment)
{
    auto read = readFragment(fragment.resultFields());
    if (!read) return std::unexpected(read.error());
    auto user = current();
    if (user && user->id() == read->id) {
        if (auto updated = user->update(fragment); !updated) return std::unexpected(updated.error());
        return user;
    }
    // Another person answered for the session signed in: the new user is
    // that session's person.
    auto made = make(fragment);
    if (!made) return made;
    if (user) (*made)->sessionMark_ = user->sessionMark_;
    setCurrent(*made);
    return made;
}

std::expected<void, SessionStorageError> User::signIn(const std::shared_ptr<User>& user, std::string_view accessToken,
                                                      std::optional<std::int64_t> expiresIn,
                                                      std::optional<std::string> refreshToken,
                                                      std::optional<std::int64_t> refreshExpiresIn, bool save)
{
    const auto notStored = [](std::string why) {
        return std::unexpected(SessionStorageError(SessionStorageError::Step::storing, std::move(why)));
    };
    const SessionChangeHere changing;
    // The two writes are one step for every other program.
    const auto session = platform::SessionLock::take();
    if (!session) {
        Log(lockRefused(session.error()) + "; the session is not stored", LogLevel::warning);
        return notStored(lockRefused(session.error()));
    }
    // The settings as they are now (another program may have written
    // them), to put back when the keychain refuses.
    if (save) {
        if (auto fresh = defaults().refresh(); !fresh) return notStored("the settings could not be read: " + fresh.error());
    }
    const auto before = storedUserNow();
    const auto mark = platform::UUID().uuidString();
    user->sessionMark_ = mark;
    // The person first, in one write, carrying the new session's mark: until
    // the keychain holds the same mark, no launch pairs it with any tokens.
    if (save) {
        if (auto written = user->write(); !written) return notStored(written.error());
    }
    // Then the tokens and the same mark, in one write: nothing is written
    // when the keychain refuses it. An ended session still held is replaced
    // only once its end is read, to be told.
    std::string refusal;
    auto status = AuthStatus::init(accessToken, expiresIn, std::move(refreshToken), refreshExpiresIn,
                                   AuthStatus::NewSession{mark, user->tenant()}, &refusal);
    if (!status) {
        if (save) {
            if (auto back = defaults().update(before); !back) {
                // A person of no session stays stored beside the session
                // before: no launch pairs them, so that session ends here too.
                Log("The settings could not be put back; signed out on this device", LogLevel::warning);
                clearSignedIn();
            }
        }
        return notStored(std::move(refusal));
    }
    user->setAuthStatus(std::move(status));
    setCurrent(user);
    // Answers to requests of the session before belong to it: from here
    // they change nothing.
    SessionStamp::endSession();
    return {};
}

std::expected<void, DecodingError> User::update(const ResultView& from)
{
    auto read = readFragment(from.resultFields());
    if (!read) return std::unexpected(read.error());
    setExternalId(read->externalId);
    email_ = read->email;
    verified_ = read->verified;
    disabled_ = read->disabled;
    firstName_ = read->firstName;
    lastName_ = read->lastName;
    phoneNumber_ = read->phone;
    country_ = read->country;
    // A fixed date in the link (2001-01-01 in seconds since 1970), the same on
    // every update; "&" when the link already has a query.
    avatar_ = read->avatarHref
                  ? link(platform::appendingQuery(*read->avatarHref,
                                                  {{"downloadMode", "DOWNLOAD"}, {"date", "978307200.0"}}))
                  : std::nullopt;
    organization_->name = read->organizationName;
    labels_ = read->labels;
    save();
    return {};
}

void User::setExternalId(std::optional<std::string> externalId)
{
    if (externalId_ && !externalId) needDeleteExternalId_ = true;
    externalId_ = std::move(externalId);
}

std::expected<void, std::string> User::write() const
{
    // A person acted as in memory is never stored over the home's.
    if (actingInMemory) return {};
    const auto text = [](const std::optional<std::string>& value) { return optionalJSON(value); };
    const auto key = [](Keys key) { return storageKey(keyText(key)); };
    const Change changes[] = {
        {key(Keys::id), text(id_)},
        {key(Keys::verified), verified_},
        {key(Keys::disabled), disabled_},
        {key(Keys::externalId), text(externalId_)},
        {key(Keys::email), email_},
        {key(Keys::firstName), firstName_.value_or("")},
        {key(Keys::lastName), lastName_.value_or("")},
        {key(Keys::avatar), text(avatar_)},
        {key(Keys::phoneNumber), text(phoneNumber_)},
        {key(Keys::language), text(language_)},
        {key(Keys::country), text(country_)},
        {key(Keys::additionalProperties), additionalProperties_},
        {key(Keys::workspaces), listData(workspaces_)},
        {key(Keys::roles), listData(roles_)},
        {key(Keys::labels), labels_ ? std::optional<nlohmann::json>(*labels_) : std::nullopt},
        {storageKey(Organization::keyText(Organization::Keys::name)), organization_->name},
        {storageKey(kSessionMarkText), text(sessionMark_)},
    };
    auto written = defaults().update(changes);
    if (!written) {
        Log("The user could not be stored: " + written.error(), LogLevel::warning);
        return std::unexpected("the settings: " + written.error());
    }
    return {};
}

void User::save() { (void)keep(); }

std::expected<void, User::NotKept> User::keep()
{
    std::optional<NotKept> notKept;
    if (!actingInMemory) {
        const auto session = platform::SessionLock::take();
        const auto home = session ? homeSession() : HomeSession{};
        if (!session) {
            notKept = NotKept{false, lockRefused(session.error())};
        } else if (!home.person || !home.keychain) {
            notKept = NotKept{false, !home.person ? home.person.error() : home.keychain.error()};
        } else if (!home.holds(sessionMark_)) {
            notKept = NotKept{true, "the home holds another session"};
        } else if (auto written = write(); !written) {
            notKept = NotKept{false, written.error()};
        }
    }
    if (notKept && notKept->otherSession) {
        // Work of a session the home no longer holds: nothing of it is
        // stored, and this program follows the home.
        Log("The user was not stored: the home holds another session than theirs", LogLevel::info);
        sessionChangedElsewhere();
        return std::unexpected(std::move(*notKept));
    }
    setCurrent(shared_from_this());
    if (notKept) return std::unexpected(std::move(*notKept));
    return {};
}

void User::actAs(std::shared_ptr<User> user)
{
    actingInMemory = true;
    AuthStatus::settleRestored(false);
    if (user) user->setAuthStatus(nullptr);
    setCurrent(std::move(user));
}

void User::clear()
{
    if (actingInMemory) return setCurrent(nullptr);
    bool elsewhere;
    {
        const SessionChangeHere changing;
        // Either removal alone leaves no stored session a launch would pair.
        // The token state goes whether or not this object holds a status: a
        // refresh token left behind would sign the device back in.
        elsewhere = endStoredSession(AuthStatus::SessionOf(sessionMark_), tenant());
        setCurrent(nullptr);
    }
    if (elsewhere) decideAnew(false);
}

void User::clearSignedIn()
{
    std::shared_ptr<User> user;
    {
        // Who is current now, without a restore: one still undecided ends
        // here, and nothing of the session comes back when the keychain can
        // be read again.
        std::lock_guard lock(currentMutex);
        user = *currentUser;
    }
    if (user) return user->clear();
    const SessionChangeHere changing;
    if (!actingInMemory) (void)endStoredSession(std::nullopt, std::nullopt);
    setCurrent(nullptr);
}

User::Removal User::removeStoredSession()
{
    if (actingInMemory) return Removal::removed;
    const SessionChangeHere changing;
    const auto session = platform::SessionLock::take();
    if (!session) {
        Log(lockRefused(session.error()) + "; the session is not removed", LogLevel::warning);
        return Removal::refused;
    }
    const auto home = homeSession();
    if (!home.person || !home.keychain) return Removal::refused;
    std::shared_ptr<User> shown;
    {
        std::lock_guard lock(currentMutex);
        shown = *currentUser;
    }
    // The session shown here; with nobody shown, the one the home holds.
    const auto mark = shown ? shown->sessionMark_ : *home.keychain;
    if (*home.keychain != mark) return Removal::notHeld;
    const auto before = storedUserNow();
    if (home.personOf(mark) && !removeStoredUser()) return Removal::refused;
    if (!AuthStatus::removeAllButRefreshToken()) {
        // Put back, the stored session is whole again; when even that is
        // refused, no launch pairs what is left.
        (void)defaults().update(before);
        return Removal::refused;
    }
    return Removal::removed;
}

void User::setAdditionalProperty(std::optional<nlohmann::json> value, const std::string& forKey)
{
    if (!additionalProperties_ || !additionalProperties_->is_object()) additionalProperties_ = nlohmann::json::object();
    if (value)
        (*additionalProperties_)[forKey] = std::move(*value);
    else
        additionalProperties_->erase(forKey);
}

platform::KeychainRead<std::string> User::accessToken() const { return standardKeychain()->string("Authorization"); }

void User::setAccessToken(const std::optional<std::string>& token)
{
    if (token)
        (void)standardKeychain()->set("Authorization", *token, platform::Accessibility::afterFirstUnlock);
    else
        (void)standardKeychain()->remove("Authorization");
}

std::string User::tenant() const
{
    if (!id_) return "public";
    auto pieces = [](std::string_view text, char separator) {
        std::vector<std::string_view> result;
        for (auto piece : std::views::split(text, separator)) {
            if (!piece.empty()) result.emplace_back(piece.begin(), piece.end());
        }
        return result;
    };
    const auto parts = pieces(*id_, ':');
    if (parts.size() < 3) return "";
    const auto names = pieces(parts[2], '#');
    return names.empty() ? "" : std::string(names.front());
}

namespace detail {
void forgetCurrentUser()
{
    std::lock_guard restoring(restoreMutex);
    restoreSettled = false;
    restoreFailed = false;
    restoreRetryPending = false;
    ++restoreGeneration;
    std::lock_guard lock(currentMutex);
    *currentUser = nullptr;
}
} // namespace detail

} // namespace plexa
