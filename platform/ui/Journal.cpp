/*
 * Keeps the process-wide journal in one lazily built State. Its mutex guards the lines, the
 * listeners keyed by token and the next token, and every public call takes it.
 */
#include "platform/ui/Journal.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct State {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::map<std::uint64_t, Journal::Listener> listeners;
  std::uint64_t next = 1;
};

State& state() {
  static State s;
  return s;
}

// Newline, carriage return and tab become backslash letters, and other bytes below 0x20 and DEL
// become \x with two hex digits. Bytes from 0x80 up pass unchanged, so UTF-8 text survives.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (byte < 0x20 || byte == 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
      out += buffer;
    } else out += c;
  }
  return out;
}

}  // namespace

void Journal::record(std::string_view text) {
  std::string line = escaped(text);
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(state().mutex);
    // A long-running program keeps the most recent lines only.
    constexpr std::size_t kept = 10000;
    // Once 10000 lines are held, the oldest 5000 go before the new line is added, so the count
    // never passes 10000.
    if (state().lines.size() >= kept) state().lines.erase(state().lines.begin(), state().lines.begin() + kept / 2);
    state().lines.push_back(line);
    for (const auto& [token, listener] : state().listeners) listeners.push_back(listener);
  }
  // Listeners run on a copy taken under the lock and only after it is released, so a listener may
  // record, read or remove listeners without deadlocking on the mutex.
  for (const auto& listener : listeners) listener(line);
}

std::vector<std::string> Journal::lines() {
  std::lock_guard lock(state().mutex);
  return state().lines;
}

void Journal::clear() {
  std::lock_guard lock(state().mutex);
  state().lines.clear();
}

std::uint64_t Journal::addListener(Listener listener) {
  std::lock_guard lock(state().mutex);
  // Tokens start at 1 and are never reused; removing an unknown token does nothing.
  const auto token = state().next++;
  state().listeners.emplace(token, std::move(listener));
  return token;
}

void Journal::removeListener(std::uint64_t token) {
  std::lock_guard lock(state().mutex);
  state().listeners.erase(token);
}

}  // namespace platform
