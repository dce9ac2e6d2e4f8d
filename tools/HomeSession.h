#pragma once
// The session the tools that make or send the event collector's events act
// for: the one the home has signed in, read once at the start.

#include <string_view>

namespace tools {

// Decides the session the collector's events are made and sent for: the one
// signed in on the home, whose mark both the settings' person and the
// keychain hold, or nobody (when they differ or hold none). Both are read
// under the session's lock, so that another program's sign-in or end is seen
// whole or not at all. False, said in one line starting with `tool`, when the
// lock cannot be had or either store cannot be read (another program holding
// it): the tool then does nothing rather than act as nobody's.
bool decideHomeSession(std::string_view tool);

}  // namespace tools
