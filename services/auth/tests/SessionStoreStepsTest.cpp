// The session's operations, each run again and again with its Nth step on
// the stores (a read, a write or a lock of the keychain or the settings
// file) failing in each way it can here: the program stopped there (every
// later step fails too, and the next launch restores from the files as
// left), the write refused, the read failed, or the keychain's lock held by
// another program from there to the end of the operation. After each, in the
// same run and at the next launch:
// - the person shown and the bearer sent belong to one session, or nobody is
//   shown and no bearer is sent;
// - a session ended is never current again, and its end is told once, to
//   its realm;
// - a failed read or a held lock ends no session by itself.

#include <atomic>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/AppKeychains.h"
#include "services/auth/AuthStatus.h"
#include "services/common/Keychain.h"
#include "services/common/Network.h"
#include "services/common/SignedInUser.h"
#include "services/common/User.h"
#include "services/common/tests/LoopbackPlatform.h"
#include "services/common/tests/TestHome.h"

namespace plexa {
namespace {

using platform::FileStep;

enum class Fault { kill, refusedWrite, failedRead, lockHeld };

const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::kill: return "the program stops";
    case Fault::refusedWrite: return "the write is refused";
    case Fault::failedRead: return "the read fails";
    case Fault::lockHeld: return "the lock is held elsewhere";
    }
    return "";
}

// Fails the Nth store step of the kind `fault` names.
class StepFaults {
public:
    StepFaults(Fault fault, int nth) : fault_(fault), nth_(nth)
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

private:
    static bool isStore(const std::filesystem::path& file)
    {
        const auto name = file.filename().string();
        return name == "keychain.json" || name == "keychain.lock" || name == "defaults.json";
    }
    bool counts(FileStep step) const
    {
        switch (fault_) {
        case Fault::kill: return true;
        case Fault::refusedWrite: return step == FileStep::write;
        case Fault::failedRead: return step == FileStep::read;
        case Fault::lockHeld: return step == FileStep::lock;
        }
        return false;
    }

    int fail(FileStep step, const std::filesystem::path& file)
    {
        std::lock_guard lock(mutex_);
        if (!isStore(file)) return 0;
        const bool keychainLock = file.filename() == "keychain.lock";
        if (reached_ && fault_ == Fault::kill) return EIO;
        if (reached_ && fault_ == Fault::lockHeld && keychainLock) return EWOULDBLOCK;
        if (counts(step) && ++seen_ == nth_) {
            reached_ = true;
            switch (fault_) {
            case Fault::kill: return EIO;
            case Fault::refusedWrite: return EROFS;
            case Fault::failedRead: return EIO;
            case Fault::lockHeld: return EWOULDBLOCK;
            }
        }
        if (step == FileStep::write) ++writesMade_;
        return 0;
    }

    mutable std::mutex mutex_;
    Fault fault_;
    int nth_;
    int seen_ = 0;
    bool reached_ = false;
    int writesMade_ = 0;
};

struct Person {
    std::string id;
    std::string email;
};
const Person personA{"rq:user:halvane#42", "a@halvane.test"};
const Person personB{"rq:user:halvane#77", "b@halvane.test"};

std::shared_ptr<User> make(const Person& person)
{
    return User::init(person.id, person.email, std::make_shared<Organization>("Halvane"));
}

// Whose each token is.
std::optional<std::string> ownerOf(const std::string& bearer)
{
    static const std::map<std::string, std::string> owners = {
        {"Bearer access-a", personA.id}, {"Bearer access-a2", personA.id}, {"Bearer access-b", personB.id}};
    const auto found = owners.find(bearer);
    return found == owners.end() ? std::nullopt : std::optional(found->second);
}

class SessionStoreStepsTest : public testing::TestHome {
public:
    // A new process on the files as they are: the settings read anew.
    void launch()
    {
        forget();
        platform::UserDefaults::setStandard(std::make_shared<platform::UserDefaults>(home / "defaults.json"));
        (void)User::current();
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
        AuthStatus::setEndedSessionTeller([this](const std::string& refreshToken, const std::optional<std::string>& tenant) {
            std::lock_guard lock(toldMutex);
            // A program stopped tells nobody.
            if (faults && faults->killed()) return;
            told.emplace_back(refreshToken, tenant);
        });
    }
    void TearDown() override
    {
        AuthStatus::setEndedSessionTeller(nullptr);
        forget();
        platform::UserDefaults::setStandard(nullptr);
        home = root;
        setenv("HALVANE_HOME", root.c_str(), 1);
        TestHome::TearDown();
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
    static bool signIn(const Person& person, const std::string& name)
    {
        return User::signIn(make(person), "access-" + name, 300, "refresh-" + name, 1800, true).has_value();
    }

    // Who is shown, checked against the bearer the requests carry.
    std::optional<std::string> whoIsShownWithTheirBearer(const std::string& when)
    {
        const auto user = User::current();
        const auto bearer = Network("https://%@halvane.localhost/", "halvane").getHeaders().value("Authorization");
        if (!user) {
            EXPECT_EQ(bearer, std::nullopt) << when << ": nobody is shown, yet a bearer is sent";
            return std::nullopt;
        }
        EXPECT_TRUE(bearer) << when << ": " << *user->id() << " is shown without a bearer";
        if (bearer) {
            EXPECT_EQ(ownerOf(*bearer), user->id()) << when << ": " << *user->id() << " is shown with another's bearer";
        }
        return user->id();
    }

    int toldCount(const std::string& refreshToken)
    {
        std::lock_guard lock(toldMutex);
        int count = 0;
        for (const auto& [token, tenant] : told) {
            if (token != refreshToken) continue;
            ++count;
            EXPECT_EQ(tenant, std::optional<std::string>("halvane")) << refreshToken << " told to another realm";
        }
        return count;
    }

    static bool stored(std::string_view key)
    {
        const auto item = standardKeychain()->string(key);
        return !item || item->has_value();
    }

    std::filesystem::path root;
    std::mutex toldMutex;
    const StepFaults* faults = nullptr; // under toldMutex
    std::vector<std::pair<std::string, std::optional<std::string>>> told;
};

// The header reset of the sign-in screen, as it calls the services.
void headerReset()
{
    if (AuthStatus::current()) AuthStatus::resetAuthState();
    User::clearSignedIn();
}

// A sign-out the person asked for, as the user service makes it on the
// stores; false when it was refused (nothing ended).
bool signOut()
{
    if (!standardKeychain()->string("Authorization-refresh")) return false;
    if (!User::removeStoredSession()) return false;
    User::clearSignedIn();
    return true;
}

TEST_F(SessionStoreStepsTest, EveryStepOfEveryOperationFailingLeavesOneSessionWholeOrNobody)
{
    struct Operation {
        const char* name;
        bool aSignedIn; // A's session stored before
        // Runs it; true when it ended A's session (a sign-out refused ends nothing).
        std::function<bool(SessionStoreStepsTest&)> run;
    };
    const std::vector<Operation> operations = {
        {"a sign-in", false, [](auto&) { return !signIn(personB, "b") && false; }},
        {"change user", true, [](auto&) { return !signIn(personB, "b") && false; }},
        {"a sign-out", true, [](auto&) { return signOut(); }},
        {"a renewal in use", true, [](auto&) { return !AuthStatus::init("access-a2", 300, "refresh-a2", 1800) && false; }},
        {"a renewal at launch", true, [](auto& test) {
             test.launch();
             return !AuthStatus::init("access-a2", 300, "refresh-a2", 1800) && false;
         }},
        {"a 401 at the launch's me", true, [](auto& test) {
             test.launch();
             User::clearSignedIn();
             return true;
         }},
        {"the restore", true, [](auto& test) {
             test.launch();
             return false;
         }},
        {"the header reset", true, [](auto&) {
             headerReset();
             return true;
         }},
        {"the header reset at launch", true, [](auto& test) {
             test.launch();
             headerReset();
             return true;
         }},
    };
    int cases = 0;
    for (const auto& operation : operations) {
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
                for (const auto& refresh : {"refresh-a", "refresh-a2", "refresh-b"}) {
                    EXPECT_LE(toldCount(refresh), 1) << refresh;
                }
                if (shown != personA.id && operation.aSignedIn && !stored("Authorization-refresh")) {
                    EXPECT_EQ(toldCount("refresh-a") + toldCount("refresh-a2"), 1) << "A's end is not told once";
                }
                if (shown == personA.id) {
                    EXPECT_EQ(toldCount("refresh-a") + toldCount("refresh-a2"), 0);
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
    ASSERT_TRUE(User::removeStoredSession());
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
        StepFaults held(Fault::lockHeld, 1);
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
