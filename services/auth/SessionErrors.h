#pragma once
// The errors of a signed-in session that cannot be kept: a session the
// device refused to store, and an answer that came for a session that has
// since ended (SessionStamp).

#include <memory>
#include <string>

#include "services/auth/AuthError.h"

namespace plexa {

// The device refused to keep a signed-in session: its keychain or its user
// defaults would not store it (a full disk, a folder that cannot be written).
class SessionStorageError final : public Error {
public:
    std::string description() const override { return "the session could not be stored on this device"; }
};

// A sign-in whose session could not be stored: server(unknown) wrapping a
// SessionStorageError (shown as the unknown error's alert).
inline AuthError unstoredSessionError()
{
    return AuthError::server(ServerError::unknown(std::make_shared<SessionStorageError>()));
}

// The answer to a request sent under a sign-in that has since ended: it is
// dropped, and its completion gets server(cancelled).
inline AuthError endedSessionError() { return AuthError::server(ServerError::ServerErrorStatus::cancelled); }

} // namespace plexa
