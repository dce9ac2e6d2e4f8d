#pragma once
// The errors of a signed-in session that the device cannot keep or remove:
// a session the device refused to store or to remove, and an answer that
// came for a session that has since ended (SessionStamp).

#include <memory>
#include <string>

#include "services/auth/AuthError.h"

namespace plexa {

// The device refused to keep or to remove a signed-in session: its keychain
// or its user defaults would not be written (a full disk, a folder that
// cannot be written, a keychain that cannot be read).
class SessionStorageError final : public Error {
public:
    explicit SessionStorageError(bool removing = false) : removing_(removing) {}
    std::string description() const override
    {
        return removing_ ? "the session could not be removed from this device"
                         : "the session could not be stored on this device";
    }

private:
    bool removing_;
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
    return AuthError::server(ServerError::unknown(std::make_shared<SessionStorageError>(true)));
}

// The answer to a request sent under a sign-in that has since ended: it is
// dropped, and its completion gets server(cancelled).
inline AuthError endedSessionError() { return AuthError::server(ServerError::ServerErrorStatus::cancelled); }

} // namespace plexa
