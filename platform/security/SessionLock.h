#pragma once
// The lock of the session signed in on a home.
//
// The session lives in two stores, each with a lock of its own: its person in
// the settings, its tokens and mark in the keychain. Every program takes this
// lock, "Library/session.lock" under the home, around each read-decide-write
// of the session across the two: the decision of who is signed in, a
// sign-in's two writes, an end, a save of the person, a renewal's store. So
// another program sees both stores at one moment, a sign-in's two writes are
// one step for it, and a person paired with tokens of another session is only
// ever what a stopped program left.
//
// The order of the locks, everywhere: this lock, then the settings' lock
// ("<settings file>.lock"), then the keychain's ("keychain.lock"). No path
// takes this one while it holds either of the others, and none holds it over
// a network wait.
//
// Taken again on a thread that holds it, it is joined: released when its
// first holder on that thread ends. Between the threads of a process and
// between processes it excludes as a FileLock does; taking it waits as one
// does, and fails the same way.

#include <expected>
#include <string>

namespace platform {

class SessionLock {
 public:
  // The lock, or why it could not be had ("cannot lock ...: still held
  // elsewhere after 5000 ms", "cannot open ...: ...").
  static std::expected<SessionLock, std::string> take();
  // Whether this thread holds it.
  static bool heldHere();

  SessionLock(SessionLock&& other) noexcept;
  SessionLock& operator=(SessionLock&&) = delete;
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
  ~SessionLock();

 private:
  SessionLock() = default;
  bool holds_ = true;
};

}  // namespace platform
