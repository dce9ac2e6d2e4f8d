#pragma once
// The errors of a signed-in session that the device cannot keep or remove:
// a session the device refused to store or to remove, and an answer that
// came for a session that has since ended (SessionStamp).

#include <memory>
#include <string>
#include <utility>

#include "services/auth/AuthError.h"

namespace plexa {

// The device refused to keep, to remove or to read a signed-in session: its
// keychain or its user defaults would not be written (a full disk, a folder
// that cannot be written), or its keychain could not be read (its lock kept
// by another program, a file that cannot be read).
class SessionStorageError final : public Error {
public:
    enum class Step { storing, removing, reading };
    // `reason`, when known, names the store that could not be used and why.
    explicit SessionStorageError(Step step = Step::storing, std::string reason = {})
        : step_(step), reason_(std::move(reason))
    {
    }
    std::string description() const override
    {
        std::string text = "the session could not be stored on this device";
        switch (step_) {
        case Step::removing: text = "the session could not be removed from this device"; break;
        case Step::reading: text = "the session could not be read on this device"; break;
        case Step::storing: break;
        }
        return reason_.empty() ? text : text + " (" + reason_ + ")";
    }

private:
    Step step_;
    std::string reason_;
};

// A sign-in whose session could not be stored: server(unknown) wrapping a
// SessionStorageError (shown as the unknown error's alert).
inline AuthError unstoredSessionError(std::string reason = {})
{
    return AuthError::server(
        ServerError::unknown(std::make_shared<SessionStorageError>(SessionStorageError::Step::storing, std::move(reason))));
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

// A sign-in the device could not keep: the step that failed, and the store
// or lock that refused it and why.
inline AuthError unkeptSessionError(const SessionStorageError& error)
{
    return AuthError::server(ServerError::unknown(std::make_shared<SessionStorageError>(error)));
}

// Why work begun for a session stored nothing: that session ended here
// before the work was done (another program signed in or out on the home,
// or this one did), so nothing of it went to the person signed in now.
class SessionChangedError final : public Error {
public:
    std::string description() const override { return "the home's session changed meanwhile: nothing was stored"; }
};

// The answer to a request sent under a sign-in that has since ended, or
// work of that sign-in: it is dropped, and its completion gets cancelled
// carrying SessionChangedError.
inline ServerError endedSessionServerError() { return ServerError::cancelled(std::make_shared<SessionChangedError>()); }
inline AuthError endedSessionError() { return AuthError::server(endedSessionServerError()); }

} // namespace plexa
