// The session's operations, each run again and again with its Nth step on
// the stores (a read, a write or a lock of the keychain or the settings
// file, or the identity server told of an end) failing in each way it can
// here: the program stopped there (every later step fails too, and the next
// launch restores from the files as left), the write refused, the read
// failed, or a lock held by another program from there to the end of the
// operation. Then each run again with another program on the same home (a
// second set of stores over the same files) signing in, signing out,
// renewing or deciding who is signed in as a launch does, at the Nth point
// where it could: wherever this program does not hold the session's lock,
// before each lock taken and each read made outside one. After each, in the
// same run and at the next launch:
// - the person shown and the bearer every road sends (plain requests,
//   GraphQL, events) belong to one session, or nobody is shown and no
//   bearer is sent;
// - a session ended is never current again, and its end is told once, to
//   its realm; a session whose end was told is never restored;
// - a failed read or a held lock ends no session by itself;
// - a session another program stored during the operation is whole after
//   it, and its end is never told, unless the operation ended it as the
//   session it showed (or a sign-in replaced it, telling nothing);
// - another program deciding who is signed in never finds a person paired
//   with another session's items: only a stopped program leaves one.

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphql/RequestChain.h"
#include "platform/security/AppKeychains.h"
#include "platform/security/SessionLock.h"
#include "services/auth/AuthService.h"
#include "services/auth/AuthStatus.h"
#include "services/auth/UserManagementInterceptor.h"
#include "services/common/CoreDataService.h"
#include "services/common/Plexa.h"
#include "services/common/Keychain.h"
#include "services/common/Network.h"
#include "services/common/SignedInUser.h"
#include "services/common/User.h"
#include "services/common/tests/LoopbackPlatform.h"
#include "services/common/tests/TestHome.h"
#include "services/form/FormDraft.h"
#include "services/form/FormServiceImpl.h"
#include "services/form/FormValues.h"
#include "services/user/UserServiceImpl.h"
#include "tindra/Editable.h"
#include "tindra/Form.h"

namespace plexa {
namespace {

using platform::FileStep;

enum class Fault { kill, refusedWrite, failedRead, lockHeld, secondProgram };

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::kill: return "the program stops";
    case Fault::refusedWrite: return "the write is refused";
    case Fault::failedRead: return "the read fails";
    case Fault::lockHeld: return "the lock is held elsewhere";
    case Fault::secondProgram: return "another program changes the session";
    }
    return "";
}

// Fails the Nth store step of the kind `fault` names, or at the Nth point
// where another program could come runs `second` there.
class StepFaults {
public:
    StepFaults(Fault fault, int nth, std::function<void()> second = nullptr)
        : fault_(fault), nth_(nth), second_(std::move(second))
    {
        platform::setFileStepHookForTesting([this](FileStep step, const std::filesystem::path& file) {
            return fail(step, file);
        });
    }
    ~StepFaults() { platform::setFileStepHookForTesting(nullptr); }
    StepFaults(const StepFaults&) = delete;
    StepFaults& operator=(const StepFaults&) = delete;

    // Whether the Nth step came (else the operation ran untouched).
    bool reached() const
    {
        std::lock_guard lock(mutex_);
        return reached_;
    }
    // Whether the program is taken as stopped: nothing it does counts.
    bool killed() const { return fault_ == Fault::kill && reached(); }
    // Writes made before the fault.
    int writesMade() const { return writesMade_; }

    // The identity server told of an end, a step of its own: false when the
    // program stopped there or before, and told nobody.
    bool tell()
    {
        std::lock_guard lock(mutex_);
        if (fault_ != Fault::kill) return true;
        if (reached_) return false;
        if (++seen_ == nth_) reached_ = true;
        return !reached_;
    }

private:
    static bool isStore(const std::filesystem::path& file)
    {
        const auto name = file.filename().string();
        return name == "keychain.json" || name == "keychain.lock" || name == "defaults.json" || name == "defaults.json.lock"
               || name == "session.lock";
    }
    bool counts(FileStep step, const std::filesystem::path& file) const
    {
        switch (fault_) {
        case Fault::kill: return true;
        case Fault::refusedWrite: return step == FileStep::write;
        case Fault::failedRead: return step == FileStep::read;
        case Fault::lockHeld: return step == FileStep::lock;
        // Another program comes before a lock is taken, or before a read
        // made without one (a read right after the settings' lock is its),
        // and never while this program holds the session's lock.
        case Fault::secondProgram:
            return !platform::SessionLock::heldHere()
                   && (step == FileStep::lock
                       || (step == FileStep::read && file.filename() == "defaults.json" && !afterSettingsLock_));
        }
        return false;
    }

    int fail(FileStep step, const std::filesystem::path& file)
    {
        std::function<void()> second;
        {
            std::lock_guard lock(mutex_);
            if (!isStore(file)) return 0;
            // A stopped program's every thread is stopped.
            if (reached_ && fault_ == Fault::kill) return EIO;
            // The lock another program took stays held; the other lock is free.
            if (reached_ && fault_ == Fault::lockHeld && file == heldLock_) return EWOULDBLOCK;
            // Only the operation's own steps are counted: a retry still
            // pending from an earlier case (an owed removal, a restore) runs
            // on a queue's thread whenever its time comes.
            if (std::this_thread::get_id() != operationThread_) return 0;
            const bool counted = counts(step, file);
            afterSettingsLock_ = step == FileStep::lock && file.filename() == "defaults.json.lock";
            if (counted && !reached_ && ++seen_ == nth_) {
                reached_ = true;
                heldLock_ = file;
                switch (fault_) {
                case Fault::kill: return EIO;
                case Fault::refusedWrite: return EROFS;
                case Fault::failedRead: return EIO;
                case Fault::lockHeld: return EWOULDBLOCK;
                case Fault::secondProgram: second = second_; break;
                }
            }
            if (step == FileStep::write) ++writesMade_;
        }
        // Runs with this program holding none of the stores' locks; its own
        // steps are not counted.
        if (second) {
            platform::setFileStepHookForTesting(nullptr);
            second();
            platform::setFileStepHookForTesting([this](FileStep step, const std::filesystem::path& file) {
                return fail(step, file);
            });
        }
        return 0;
    }

    mutable std::mutex mutex_;
    const std::thread::id operationThread_ = std::this_thread::get_id();
    Fault fault_;
    int nth_;
    std::function<void()> second_;
    int seen_ = 0;
    bool reached_ = false;
    bool afterSettingsLock_ = false;
    std::filesystem::path heldLock_;
    int writesMade_ = 0;
};

struct Person {
    std::string id;
    std::string email;
};
const Person personA{"rq:user:halvane#42", "a@halvane.test"};
const Person personB{"rq:user:halvane#77", "b@halvane.test"};
// Signed in by another program.
const Person personC{"rq:user:halvane#99", "c@halvane.test"};

std::shared_ptr<User> make(const Person& person)
{
    return User::init(person.id, person.email, std::make_shared<Organization>("Halvane"));
}

// Whose each token is: "access-a", "access-a2", "access-a-r" (renewed by
// another program) are A's.
std::optional<std::string> ownerOf(const std::string& bearer)
{
    for (const auto* person : {&personA, &personB, &personC}) {
        const auto prefix = std::string("Bearer access-") + person->email.front();
        if (bearer.starts_with(prefix)) return person->id;
    }
    return std::nullopt;
}

// Another program on the same home, made of a second set of stores over the
// same files (a settings store of its own, the keychain file read anew at
// each transaction): it changes the session the way the user model does,
// under the session's lock.
enum class Second { signsIn, signsOut, renews, launches };

const char* secondName(Second second)
{
    switch (second) {
    case Second::signsIn: return "another program signs C in";
    case Second::signsOut: return "another program signs out";
    case Second::renews: return "another program renews";
    case Second::launches: return "another program decides who is signed in";
    }
    return "";
}

constexpr std::string_view kSessionItems[] = {"Authorization", "Authorization-expire", "Authorization-refresh",
                                              "Authorization-refresh-expire", platform::kSessionMarkKey,
                                              "Authorization-realm"};

// What the other program did: whether its decision found a person paired
// with another session's items (and removed both).
struct SecondDid {
    bool foundUnpaired = false;
};

SecondDid secondProgram(Second what, const std::filesystem::path& settingsFile,
                        const std::function<void(const std::string&)>& tell)
{
    SecondDid did;
    const auto session = platform::SessionLock::take();
    if (!session) return did;
    platform::UserDefaults settings(settingsFile);
    auto keychain = platform::standardAppKeychain();
    const auto item = [](std::string_view key, std::optional<std::string> text) {
        return platform::KeychainChange{key, std::move(text), platform::Accessibility::afterFirstUnlock};
    };
    switch (what) {
    case Second::signsIn: {
        // The person with the new session's mark, then its tokens with it.
        const std::string mark = "mark-of-c";
        const platform::UserDefaults::Change person[] = {
            {"PXData_id", personC.id}, {"PXData_email", personC.email}, {"PXData_verified", true},
            {"PXData_disabled", false}, {"PXData_organizationName", "Halvane"}, {"PXData_session", mark}};
        if (!settings.update(person)) return did;
        const platform::KeychainChange tokens[] = {item("Authorization", "access-c"), item("Authorization-refresh", "refresh-c"),
                                                   item(platform::kSessionMarkKey, mark), item("Authorization-realm", "halvane")};
        (void)keychain.update(tokens);
        return did;
    }
    case Second::signsOut: {
        constexpr std::string_view keys[] = {"Authorization-refresh"};
        const auto refresh = keychain.strings(keys);
        if (!refresh) return did;
        std::vector<platform::UserDefaults::Change> person;
        for (const auto* key : {"PXData_id", "PXData_email", "PXData_verified", "PXData_disabled", "PXData_organizationName",
                                "PXData_session"})
            person.emplace_back(key, std::nullopt);
        if (!settings.update(person)) return did;
        std::vector<platform::KeychainChange> removals;
        for (const auto key : kSessionItems) removals.push_back(item(key, std::nullopt));
        if (keychain.update(removals) && (*refresh)[0]) tell(*(*refresh)[0]);
        return did;
    }
    case Second::renews: {
        constexpr std::string_view keys[] = {"Authorization", "Authorization-refresh", platform::kSessionMarkKey};
        const auto stored = keychain.strings(keys);
        if (!stored || !(*stored)[0] || !(*stored)[1]) return did;
        const platform::KeychainChange tokens[] = {item("Authorization", *(*stored)[0] + "-r"),
                                                   item("Authorization-refresh", *(*stored)[1] + "-r")};
        (void)keychain.updateIf(platform::kSessionMarkKey, (*stored)[2], tokens);
        return did;
    }
    case Second::launches: {
        // A person and items that do not carry one mark are what a stopped
        // program left: both go, and the items' end is told.
        constexpr std::string_view keys[] = {"Authorization-refresh", platform::kSessionMarkKey};
        const auto stored = keychain.strings(keys);
        if (!stored) return did;
        const auto person = settings.string("PXData_session");
        const bool anyPerson = settings.object("PXData_id").has_value();
        if (anyPerson == (*stored)[1].has_value() && person == (*stored)[1]) return did;
        did.foundUnpaired = true;
        std::vector<platform::UserDefaults::Change> removals;
        for (const auto* key : {"PXData_id", "PXData_email", "PXData_verified", "PXData_disabled", "PXData_organizationName",
                                "PXData_session"})
            removals.emplace_back(key, std::nullopt);
        (void)settings.update(removals);
        std::vector<platform::KeychainChange> items;
        for (const auto key : kSessionItems) items.push_back(item(key, std::nullopt));
        if (keychain.update(items) && (*stored)[0]) tell(*(*stored)[0]);
        return did;
    }
    }
    return did;
}

// The bearer the GraphQL client's token step gives a request.
std::optional<std::string> graphqlBearer()
{
    struct Capture final : platform::graphql::Interceptor {
        std::optional<std::optional<std::string>> seen;
        void intercept(const std::shared_ptr<platform::graphql::RequestChain>& chain) override
        {
            seen = chain->request().headers.value("Authorization");
        }
    };
    auto capture = std::make_shared<Capture>();
    auto chain = std::make_shared<platform::graphql::RequestChain>(
        std::vector<std::shared_ptr<platform::graphql::Interceptor>>{std::make_shared<UserManagementInterceptor>(), capture},
        platform::graphql::OperationRequest{}, platform::HTTPRequest{}, platform::graphql::CachePolicy::fetchIgnoringCacheCompletely,
        platform::DispatchQueue::main(), [](auto) {});
    chain->kickoff();
    EXPECT_TRUE(capture->seen) << "the token step failed the request";
    return capture->seen.value_or(std::nullopt);
}

// Stands in for the identity server's side of the authentication service:
// a sign-out tells the end with the stored refresh token, as the real one
// does, to the test's record.
class TellingAuth final : public AuthService {
public:
    explicit TellingAuth(std::function<void(const std::string&)> tell) : tell_(std::move(tell)) {}
    void signIn(const std::string&, const std::string&, const std::optional<std::string>&, SignInCompletion) override {}
    void refreshToken(RefreshCompletion) override {}
    using AuthService::refreshToken;
    void logout(LogoutCompletion) override
    {
        const auto refresh = AuthStatus::current() ? standardKeychain()->string("Authorization-refresh")
                                                   : platform::KeychainRead<std::string>(std::nullopt);
        if (!refresh || !*refresh) return;
        AuthStatus::noteEndTold();
        tell_(**refresh);
    }

private:
    std::function<void(const std::string&)> tell_;
};

class SessionStoreStepsTest : public testing::TestHome {
public:
    // A new process on the files as they are: the settings read anew.
    // A new process on the files as they are: the settings read anew. A
    // tool decides through User::decided, the app through User::current.
    void launch(bool asTool = false)
    {
        {
            std::lock_guard lock(toldMutex);
            ++process;
        }
        forget();
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        if (asTool)
            (void)User::decided();
        else
            (void)User::current();
    }
    // Whose session the operation ended as the one it showed.
    std::optional<std::string> endedShown;
    // Ends the session shown, as the user service's sign-out does; the
    // person shown then is kept as the one the operation ended.
    bool endShown(UserServiceImpl& users)
    {
        const auto shown = User::current();
        endedShown = shown ? shown->id() : std::nullopt;
        users.logout();
        return true;
    }
    static bool signIn(const Person& person, const std::string& name)
    {
        return User::signIn(make(person), "access-" + name, 300, "refresh-" + name, 1800, true).has_value();
    }

protected:
    void SetUp() override
    {
        TestHome::SetUp();
        root = home;
        setSignedInUserLookup([]() -> std::optional<SignedInUser> {
            auto user = User::current();
            return user ? std::optional(SignedInUser{user->tenant(), user->sessionMark()}) : std::nullopt;
        });
        // The facade installs its own teller with a service: this one after it.
        Plexa::setAuthService(std::make_shared<TellingAuth>([this](const std::string& refreshToken) {
            tellFromHere(refreshToken, "halvane");
        }));
        AuthStatus::setEndedSessionTeller([this](const std::string& refreshToken, const std::optional<std::string>& tenant) {
            tellFromHere(refreshToken, tenant);
        });
        users = std::make_shared<UserServiceImpl>(Network::make("https://%@halvane.localhost/", "halvane"), nullptr,
                                                  UserResponseOptions{});
    }
    void TearDown() override
    {
        Plexa::setAuthService(nullptr);
        AuthStatus::setEndedSessionTeller(nullptr);
        forget();
        platform::UserDefaults::setStandard(nullptr);
        home = root;
        setenv("HALVANE_HOME", root.c_str(), 1);
        TestHome::TearDown();
    }

    // This program tells the identity server of an end: a step of its own.
    void tellFromHere(const std::string& refreshToken, const std::optional<std::string>& tenant)
    {
        std::lock_guard lock(toldMutex);
        // A program stopped tells nobody.
        if (faults && !const_cast<StepFaults*>(faults)->tell()) return;
        told.push_back({refreshToken, tenant, process});
    }
    void tellFromElsewhere(const std::string& refreshToken)
    {
        std::lock_guard lock(toldMutex);
        told.push_back({refreshToken, "halvane", -1});
    }

    // A home of its own for each case.
    void freshHome(const std::string& name)
    {
        forget();
        home = root / name;
        std::filesystem::create_directories(home);
        setenv("HALVANE_HOME", home.c_str(), 1);
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        std::lock_guard lock(toldMutex);
        told.clear();
    }
    static void forget()
    {
        detail::forgetCurrentUser();
        detail::forgetCurrentAuthStatus();
    }
    // Who is shown, checked against the bearer every road gives a request:
    // plain requests, GraphQL requests and events made now.
    std::optional<std::string> whoIsShownWithTheirBearer(const std::string& when)
    {
        const auto user = User::current();
        const auto eventBearer = [&]() -> std::optional<std::string> {
            if (!user || !user->sessionMark()) return std::nullopt;
            const auto bearer = platform::sessionBearer(user->sessionMark());
            return bearer ? *bearer : std::nullopt;
        };
        const std::pair<const char*, std::optional<std::string>> roads[] = {
            {"a plain request", Network("https://%@halvane.localhost/", "halvane").getHeaders().value("Authorization")},
            {"a GraphQL request", graphqlBearer()},
            {"an event", eventBearer()},
        };
        // A road may find the home changed by another program and decide
        // anew: the person shown then is the one decided.
        const auto shown = User::current();
        for (const auto& [road, bearer] : roads) {
            if (!bearer) continue;
            EXPECT_TRUE(shown) << when << ": nobody is shown, yet " << road << " carries a bearer";
            if (shown) {
                EXPECT_EQ(ownerOf(*bearer), shown->id()) << when << ": " << *shown->id() << " is shown while " << road
                                                          << " carries another's bearer";
            }
        }
        if (shown && shown == user) {
            for (const auto& [road, bearer] : roads) {
                EXPECT_TRUE(bearer) << when << ": " << *shown->id() << " is shown, yet " << road << " carries no bearer";
            }
        }
        return shown ? shown->id() : std::nullopt;
    }

    int toldCount(const std::string& refreshToken)
    {
        std::lock_guard lock(toldMutex);
        int count = 0;
        for (const auto& notice : told) {
            if (notice.refreshToken != refreshToken) continue;
            ++count;
            EXPECT_EQ(notice.tenant, std::optional<std::string>("halvane")) << refreshToken << " told to another realm";
        }
        return count;
    }
    // Every refresh token told, each once at most by each program: a notice
    // told by a program stopped before its removal, or by two programs
    // ending one session at once, comes again (the identity server refuses
    // the second).
    std::set<std::string> toldOnce()
    {
        std::set<std::string> tokens;
        std::set<std::pair<std::string, int>> byProgram;
        std::lock_guard lock(toldMutex);
        for (const auto& notice : told) {
            tokens.insert(notice.refreshToken);
            EXPECT_TRUE(byProgram.emplace(notice.refreshToken, notice.process).second)
                << notice.refreshToken << " told twice by one program";
        }
        return tokens;
    }
    // The person shown holds a session whose end was told.
    void expectNotToldIfShown(const std::optional<std::string>& shown, const std::string& when)
    {
        if (!shown) return;
        const auto refresh = standardKeychain()->string("Authorization-refresh");
        if (!refresh || !*refresh) return;
        EXPECT_FALSE(toldOnce().contains(**refresh)) << when << ": " << *shown << " is shown in a session whose end was told";
    }

    static bool stored(std::string_view key)
    {
        const auto item = standardKeychain()->string(key);
        return !item || item->has_value();
    }

    std::filesystem::path root;
    std::shared_ptr<UserServiceImpl> users;
    std::mutex toldMutex;
    const StepFaults* faults = nullptr; // under toldMutex
    struct Notice {
        std::string refreshToken;
        std::optional<std::string> tenant;
        int process; // which launch told it; -1: another program
    };
    std::vector<Notice> told;
    int process = 0;
};


// A sign-out the person asked for, as the user service makes it.
bool signOut(SessionStoreStepsTest& test, UserServiceImpl& users)
{
    const auto shown = User::current();
    test.endedShown = shown ? shown->id() : std::nullopt;
    return users.logoutAsked().has_value();
}

// A renewal as the authentication service makes it: the refresh token and
// its session's mark read at one moment, then the tokens granted for that
// refresh token ("refresh-a" gives "access-a2" and "refresh-a2") stored
// into that session alone. Ends nothing.
bool renewal()
{
    if (!AuthStatus::current()) return false;
    const auto stored = AuthStatus::stored();
    if (!stored || !stored->refreshToken()) return false;
    const auto name = stored->refreshToken()->substr(std::string_view("refresh-").size());
    (void)AuthStatus::renew("access-" + name + "2", 300, "refresh-" + name + "2", 1800, stored->mark(), "halvane");
    return false;
}

struct Operation {
    const char* name;
    bool aSignedIn; // A's session stored before
    // Runs it; true when it ended A's session (a sign-out refused ends nothing).
    std::function<bool(SessionStoreStepsTest&)> run;
};

std::vector<Operation> operations(const std::shared_ptr<UserServiceImpl>& users)
{
    return {
        {"a sign-in", false, [](auto&) { return !SessionStoreStepsTest::signIn(personB, "b") && false; }},
        {"change user", true, [](auto&) { return !SessionStoreStepsTest::signIn(personB, "b") && false; }},
        {"a sign-out", true, [users](auto& test) { return signOut(test, *users); }},
        {"a renewal in use", true, [](auto&) { return renewal(); }},
        {"a renewal at launch", true, [](auto& test) {
             test.launch();
             return renewal();
         }},
        {"a 401 at the launch's me", true, [users](auto& test) {
             test.launch();
             return test.endShown(*users);
         }},
        // The answer to the launch's me saved: the person, with their session's mark.
        {"a save of the person after me", true, [](auto& test) {
             test.launch();
             if (const auto user = User::current()) {
                 user->setFirstName("Ada");
                 (void)user->keep();
             }
             return false;
         }},
        // A renewal the identity server refused ("Session not active"): the
        // session it read ends through the user service's sign-out.
        {"the end of a refused renewal", true, [users](auto& test) {
             if (!AuthStatus::current() || !AuthStatus::stored()) return false;
             return test.endShown(*users);
         }},
        {"a tool's decision", true, [](auto& test) {
             test.launch(true);
             return false;
         }},
        {"the restore", true, [](auto& test) {
             test.launch();
             return false;
         }},
        // The app come to the foreground follows the session the home holds.
        {"a foreground", true, [](auto&) { return !User::followHome() && false; }},
        {"a foreground with nobody shown", false, [](auto& test) {
             test.launch();
             return !User::followHome() && false;
         }},
        // The header reset of the sign-in screen: the user service's sign-out.
        {"the header reset", true, [users](auto& test) { return test.endShown(*users); }},
        {"the header reset at launch", true, [users](auto& test) {
             test.launch();
             return test.endShown(*users);
         }},
    };
}

TEST_F(SessionStoreStepsTest, EveryStepOfEveryOperationFailingLeavesOneSessionWholeOrNobody)
{
    int cases = 0;
    for (const auto& operation : operations(users)) {
        for (const auto fault : {Fault::kill, Fault::refusedWrite, Fault::failedRead, Fault::lockHeld}) {
            for (int nth = 1;; ++nth) {
                const std::string name = std::string(operation.name) + ", step " + std::to_string(nth) + ": " + faultName(fault);
                SCOPED_TRACE(name);
                freshHome("case-" + std::to_string(++cases));
                if (operation.aSignedIn) {
                    ASSERT_TRUE(signIn(personA, "a"));
                }

                bool reached, endedA;
                int writesMade;
                {
                    StepFaults stepFaults(fault, nth);
                    {
                        std::lock_guard lock(toldMutex);
                        faults = &stepFaults;
                    }
                    endedA = operation.run(*this);
                    reached = stepFaults.reached();
                    writesMade = stepFaults.writesMade();
                    std::lock_guard lock(toldMutex);
                    faults = nullptr;
                }
                const bool killed = reached && fault == Fault::kill;
                // In the same run, once the fault has gone (what a stopped
                // program would do after it does not count).
                if (!killed) {
                    // The retries of a restore left undecided, then of a removal owed.
                    for (const auto retry : {+[] { (void)detail::restoreStoredSession(true); },
                                             +[] { (void)detail::retryOwedRemoval(); }}) {
                        retry();
                        const auto shown = whoIsShownWithTheirBearer("in the same run");
                        if (endedA) {
                            EXPECT_NE(shown, personA.id) << "the ended session is current again";
                        }
                    }
                }

                launch();
                const auto shown = whoIsShownWithTheirBearer("at the next launch");
                if (endedA && (!killed || writesMade > 0)) {
                    EXPECT_NE(shown, personA.id) << "the ended session came back";
                }
                if (!endedA && fault != Fault::kill && operation.aSignedIn) {
                    EXPECT_TRUE(shown) << "a failed step ended the session by itself";
                }
                (void)toldOnce();
                expectNotToldIfShown(shown, "at the next launch");
                if (shown != personA.id && operation.aSignedIn && !stored("Authorization-refresh")) {
                    const int toldA = toldCount("refresh-a") + toldCount("refresh-a2");
                    EXPECT_GE(toldA, 1) << "A's end is not told";
                    // Again only by the next launch, when the program stopped
                    // between telling it and removing it.
                    EXPECT_LE(toldA, killed ? 2 : 1) << "A's end is told twice";
                }
                if (shown == personA.id) {
                    EXPECT_EQ(toldCount("refresh-a") + toldCount("refresh-a2"), 0);
                }

                if (!reached || HasFailure()) break;
            }
        }
    }
}

// The same operations with another program signing in, signing out or
// renewing on the same home at each point where it could come.
TEST_F(SessionStoreStepsTest, AnotherProgramChangingTheSessionBetweenAnyTwoStepsLeavesOneSessionWholeOrNobody)
{
    int cases = 0;
    for (const auto& operation : operations(users)) {
        for (const auto second : {Second::signsIn, Second::signsOut, Second::renews, Second::launches}) {
            for (int nth = 1;; ++nth) {
                SCOPED_TRACE(std::string(operation.name) + ", point " + std::to_string(nth) + ": " + secondName(second));
                freshHome("second-" + std::to_string(++cases));
                if (operation.aSignedIn) {
                    ASSERT_TRUE(signIn(personA, "a"));
                }
                endedShown.reset();
                bool reached;
                SecondDid did;
                {
                    StepFaults stepFaults(Fault::secondProgram, nth, [&, second] {
                        did = secondProgram(second, home / "defaults.json",
                                            [this](const std::string& token) { tellFromElsewhere(token); });
                    });
                    (void)operation.run(*this);
                    reached = stepFaults.reached();
                }
                EXPECT_FALSE(did.foundUnpaired) << "another program found a person paired with another session's items";
                (void)detail::restoreStoredSession(true);
                (void)detail::retryOwedRemoval();
                const auto inRun = whoIsShownWithTheirBearer("in the same run");
                expectNotToldIfShown(inRun, "in the same run");

                launch();
                const auto shown = whoIsShownWithTheirBearer("at the next launch");
                expectNotToldIfShown(shown, "at the next launch");
                (void)toldOnce();

                // C, signed in by the other program during the operation,
                // stays whole and untold, unless the operation ended it as the
                // session it showed or a sign-in replaced it.
                if (second == Second::signsIn && reached && endedShown != personC.id) {
                    if (shown != personB.id) {
                        EXPECT_EQ(inRun, personC.id) << "this program does not follow C's session";
                        EXPECT_EQ(shown, personC.id) << "C's session is not whole";
                    }
                    EXPECT_EQ(toldCount("refresh-c"), 0) << "C's end was told";
                }

                if (!reached || HasFailure()) break;
            }
        }
    }
}

// A's sign-out, its removal refused by the keychain, is owed; B then signs
// in while the settings refuse B. The ended session is not put back: nobody
// is signed in, nothing of A's session is sent, the end stays owed, and once
// the keychain lets go A's end is told once and nothing of A is left.
TEST_F(SessionStoreStepsTest, ASignInThatFailsOverAnEndedSessionLeavesNobodyWithTheEndStillOwed)
{
    freshHome("ended");
    ASSERT_TRUE(signIn(personA, "a"));
    ASSERT_EQ(User::removeStoredSession(), User::Removal::removed);
    {
        testing::ReadOnlyKeychain readOnly;
        User::clearSignedIn();
        EXPECT_TRUE(platform::endedSessionKept());
    }
    {
        testing::ReadOnlyKeychain readOnly;
        platform::setWriteFailureForTesting(home / "defaults.json", ENOSPC);
        EXPECT_FALSE(signIn(personB, "b"));
        platform::setWriteFailureForTesting(std::nullopt);
        EXPECT_EQ(whoIsShownWithTheirBearer("after the failed sign-in"), std::nullopt);
        EXPECT_TRUE(platform::endedSessionKept()) << "the end is no longer owed";
        EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), "refresh-a") << "the keychain refused all along";
    }
    // The owed removal, tried again once the keychain takes it.
    ASSERT_TRUE(testing::runMainUntil([] { return !platform::endedSessionKept(); }));
    launch();
    EXPECT_EQ(whoIsShownWithTheirBearer("at the next launch"), std::nullopt);
    EXPECT_FALSE(stored("Authorization"));
    EXPECT_EQ(toldCount("refresh-a"), 1);
}

// A's sign-out while another program holds the keychain's lock owes the
// removal and the notice; B signs in as soon as the lock goes, before the
// owed removal's next try. A's end is told all the same, with A's own
// refresh token and realm, and B's session is the device's.
TEST_F(SessionStoreStepsTest, AnEndOwedIsToldWhateverSessionComesNext)
{
    freshHome("owed");
    ASSERT_TRUE(signIn(personA, "a"));
    {
        // The keychain's lock, taken once the person has left the settings.
        StepFaults held(Fault::lockHeld, 2);
        User::clearSignedIn();
    }
    EXPECT_TRUE(platform::endedSessionKept());
    EXPECT_EQ(toldCount("refresh-a"), 0) << "told before its refresh token could be read";
    ASSERT_TRUE(signIn(personB, "b"));
    EXPECT_EQ(toldCount("refresh-a"), 1);
    EXPECT_FALSE(platform::endedSessionKept());
    EXPECT_EQ(whoIsShownWithTheirBearer("after B's sign-in"), personB.id);
    launch();
    EXPECT_EQ(whoIsShownWithTheirBearer("at the next launch"), personB.id);
    EXPECT_EQ(toldCount("refresh-a"), 1);
    EXPECT_EQ(toldCount("refresh-b"), 0);
}

// A sign-out with nobody decided yet, while another program holds the
// session's lock, ends the session the home holds when it is asked (A's),
// not whichever one it holds when the removal can be made: C, signed in by
// another program before then, stays whole and untold.
TEST_F(SessionStoreStepsTest, AnEndAskedWithNobodyDecidedEndsTheSessionHeldThenNotALaterOne)
{
    freshHome("unnamed-end");
    ASSERT_TRUE(signIn(personA, "a"));
    detail::forgetCurrentUser();
    {
        StepFaults held(Fault::lockHeld, 1);
        User::clearSignedIn();
    }
    ASSERT_TRUE(platform::endedSessionKept());
    secondProgram(Second::signsIn, home / "defaults.json", [this](const std::string& token) { tellFromElsewhere(token); });
    (void)detail::retryOwedRemoval();
    EXPECT_FALSE(platform::endedSessionKept());
    EXPECT_EQ(standardKeychain()->string("Authorization-refresh").value(), "refresh-c");
    EXPECT_EQ(toldCount("refresh-c"), 0);
    launch();
    EXPECT_EQ(whoIsShownWithTheirBearer("at the next launch"), personC.id);
}

// A's session ended in this run while neither store let it go (the settings
// and the keychain both refusing): its removal is owed. A renewal of it
// answered then stores nothing, makes no status current and ends its new
// grant; a restore decided again in this run pairs nothing of it.
TEST_F(SessionStoreStepsTest, AnEndedSessionWhoseRemovalIsOwedIsNeitherRenewedNorRestored)
{
    freshHome("owed-guards");
    ASSERT_TRUE(signIn(personA, "a"));
    const auto mark = standardKeychain()->string(platform::kSessionMarkKey).value();
    platform::setFileStepHookForTesting([](FileStep step, const std::filesystem::path&) {
        return step == FileStep::write ? EROFS : 0;
    });
    User::clearSignedIn();
    ASSERT_TRUE(platform::endedSessionKept());

    EXPECT_FALSE(AuthStatus::renew("access-a2", 300, "refresh-a2", 1800, mark, "halvane"));
    EXPECT_EQ(AuthStatus::current(), nullptr) << "a renewal made the ended session current";
    EXPECT_EQ(toldCount("refresh-a2"), 1) << "the renewal's grant is not ended";

    // Decided anew, as when another program changes the session.
    detail::forgetCurrentUser();
    EXPECT_EQ(whoIsShownWithTheirBearer("decided again"), std::nullopt);
    platform::setFileStepHookForTesting(nullptr);
}

// A renewal answered once another program signed in on the same home stores
// nothing into that session and ends its grant, in its realm.
TEST_F(SessionStoreStepsTest, ARenewalAnsweredAfterAnotherProgramSignedInWritesNothing)
{
    freshHome("renewal-elsewhere");
    ASSERT_TRUE(signIn(personA, "a"));
    const auto mark = standardKeychain()->string(platform::kSessionMarkKey).value();
    secondProgram(Second::signsIn, home / "defaults.json", [](const std::string&) {});
    const auto renewed = AuthStatus::renew("access-a2", 300, "refresh-a2", 1800, mark, "halvane");
    ASSERT_FALSE(renewed);
    EXPECT_EQ(renewed.error(), AuthStatus::RenewalRefused::notThisSession);
    EXPECT_EQ(standardKeychain()->string("Authorization").value(), "access-c");
    EXPECT_EQ(toldCount("refresh-a2"), 1);
    // The app follows the home: C, with C's bearer.
    EXPECT_EQ(whoIsShownWithTheirBearer("after the renewal"), personC.id);
}

// A tool's work for the person the home has signed in: the person decided,
// a form's template fetched for them, then a draft of it stored. Another
// program signs C in or signs out at each point where it could come, and
// while the template's answer is held. The draft is stored for the person
// the work was begun for, or not at all, and then the service says that the
// home's session changed; no request of the work carries another session's
// bearer, and a draft stored for someone was fetched with their bearer. It
// used to be stored as C's, or as nobody's, from a template fetched without
// a bearer.
TEST_F(SessionStoreStepsTest, WorkBegunForAPersonIsStoredForThemOrNotAtAll)
{
    testing::LoopbackPlatform peer;
    peer.load("forms");
    int cases = 0;
    for (const auto second : {Second::signsIn, Second::signsOut}) {
        const auto otherProgram = [&, second] {
            (void)secondProgram(second, home / "defaults.json", [this](const std::string& token) { tellFromElsewhere(token); });
        };
        // Point 0: while the template's answer is held.
        for (int nth = 0;; ++nth) {
            const auto point = nth == 0 ? std::string("its template's answer held") : "point " + std::to_string(nth);
            SCOPED_TRACE("a tool's draft, " + point + ": " + secondName(second));
            freshHome("work-" + std::to_string(++cases));
            ASSERT_TRUE(signIn(personA, "a"));
            const auto database = std::make_shared<CoreDataService>(home / "Model.sqlite");
            const auto sent = peer.requests().size();
            bool reached = true;
            std::optional<std::string> begunFor;
            std::optional<std::expected<std::shared_ptr<FormDraft>, ServerError>> kept;
            {
                std::optional<StepFaults> stepFaults;
                if (nth > 0) stepFaults.emplace(Fault::secondProgram, nth, otherProgram);
                launch(true);
                const auto decided = User::current();
                begunFor = decided ? decided->id() : std::nullopt;
                auto service = std::make_shared<FormServiceImpl>(Network::make(peer.baseURL(), "halvane"), nullptr, database);
                std::optional<std::expected<std::shared_ptr<tindra::Form>, ServerError>> form;
                if (nth == 0) peer.hold("/tindra/graphql/");
                (void)service->resolvedFormTemplate("F1", "T1", Tenant::Case::automatic,
                                                    [&](auto result) { form = std::move(result); });
                if (nth == 0) {
                    ASSERT_TRUE(testing::runMainUntil([&] { return peer.requests().size() > sent; }));
                    otherProgram();
                    peer.release("/tindra/graphql/");
                }
                ASSERT_TRUE(testing::runMainUntil([&] { return form.has_value(); }));
                platform::RunLoop::main().runUntilIdle();
                if (*form) {
                    const auto title = std::dynamic_pointer_cast<tindra::Editable<std::string>>(componentWithId(***form, "title"));
                    ASSERT_TRUE(title);
                    title->setValue(std::string("x"));
                    kept = service->keepDraft(***form, "F1", "T1");
                } else {
                    kept = std::unexpected(form->error());
                }
                if (stepFaults) reached = stepFaults->reached();
            }

            // The template's bearer, if any, is the person's the work was begun for.
            std::optional<std::string> templateBearer;
            const auto requests = peer.requests();
            for (std::size_t i = sent; i < requests.size(); ++i) {
                const auto bearer = requests[i]["headers"].value("authorization", "");
                if (bearer.empty()) continue;
                templateBearer = bearer;
                EXPECT_EQ(ownerOf(bearer), begunFor) << "a request of the work carries another session's bearer";
            }
            const auto drafts = database->fetch<FormDraft>(platform::FetchRequest(std::string(FormDraft::entityName)));
            ASSERT_TRUE(drafts);
            if (*kept) {
                ASSERT_EQ(drafts->size(), 1u);
                EXPECT_EQ(drafts->front()->userId(), begunFor) << "the draft is stored for another person than its own";
                if (begunFor) {
                    EXPECT_TRUE(templateBearer) << "the draft's template was fetched without its person's bearer";
                }
            } else {
                EXPECT_TRUE(drafts->empty()) << "a draft said not stored is stored";
                EXPECT_EQ(kept->error().status(), ServerError::ServerErrorStatus::cancelled) << kept->error().description();
                EXPECT_NE(kept->error().description().find("the home's session changed"), std::string::npos)
                    << kept->error().description();
            }
            if (nth == 0) {
                EXPECT_TRUE(*kept) << "the work's answer came for its own session";
            }
            if (!reached || HasFailure()) break;
        }
    }
}

// A home stored before sessions had marks in the settings: the person has
// none, the tokens have one. It opens signed in as its person, who takes the
// session's mark, so that every later launch pairs the two by it.
TEST_F(SessionStoreStepsTest, APersonStoredWithoutAMarkOpensAsThemOnceAndTakesTheMark)
{
    freshHome("unmarked");
    ASSERT_TRUE(signIn(personA, "a"));
    auto& defaults = *platform::UserDefaults::standard();
    defaults.removeObject("PXData_session");
    ASSERT_TRUE(defaults.synchronize());
    const auto mark = standardKeychain()->string(platform::kSessionMarkKey).value();
    ASSERT_TRUE(mark);

    launch();
    EXPECT_EQ(whoIsShownWithTheirBearer("at the first launch"), personA.id);
    EXPECT_EQ(platform::UserDefaults::standard()->string("PXData_session"), mark);
    launch();
    EXPECT_EQ(whoIsShownWithTheirBearer("at the next launch"), personA.id);
    EXPECT_EQ(toldCount("refresh-a"), 0);
}

} // namespace
} // namespace plexa
