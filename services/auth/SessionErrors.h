#pragma once
// The errors of a signed-in session that the device cannot keep or remove:
// a session the device refused to store or to remove, and an answer that
// came for a session that has since ended (SessionStamp).

#include <memory>
#include <string>

#include "services/auth/AuthError.h"

namespace plexa {

// The device refused to keep, to remove or to read a signed-in session: its
// keychain or its user defaults would not be written (a full disk, a folder
// that cannot be written), or its keychain could not be read (its lock kept
// by another program, a file that cannot be read).
class SessionStorageError final : public Error {
public:
    enum class Step { storing, removing, reading };
    explicit SessionStorageError(Step step = Step::storing) : step_(step) {}
    std::string description() const override
    {
        switch (step_) {
        case Step::removing: return "the session could not be removed from this device";
        case Step::reading: return "the session could not be read on this device";
        case Step::storing: break;
        }
        return "the session could not be stored on this device";
    }

private:
    Step step_;
};

// A sign-in whose session could not be stored: server(unknown) wrapping a
// SessionStorageError (shown as the unknown error's alert).
inline AuthError unstoredSessionError()
{
    return AuthError::server(ServerError::unknown(std::make_shared<SessionStorageError>()));
}

// A sign-out whose session could not be removed from the device, the same way.
inline AuthError unremovedSessionError()
{
    return AuthError::server(ServerError::unknown(std::make_shared<SessionStorageError>(SessionStorageError::Step::removing)));
}

// A renewal, sign-in or sign-out that could not read the stored session: the
// session stays as stored, and nobody is signed out because of it.
inline ServerError unreadSessionServerError()
{
    return ServerError::unknown(std::make_shared<SessionStorageError>(SessionStorageError::Step::reading));
}
inline AuthError unreadSessionError() { return AuthError::server(unreadSessionServerError()); }

// A sign-in the device could not keep, by the step that failed.
inline AuthError unkeptSessionError(SessionStorageError::Step step)
{
    return step == SessionStorageError::Step::reading ? unreadSessionError() : unstoredSessionError();
}

// The answer to a request sent under a sign-in that has since ended: it is
// dropped, and its completion gets server(cancelled).
inline AuthError endedSessionError() { return AuthError::server(ServerError::ServerErrorStatus::cancelled); }

} // namespace plexa
