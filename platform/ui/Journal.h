#pragma once
// The interface's journal: one line for each screen transition, refused
// request, alert, tap, opened link and push outcome, in the order they
// happen. Tests read it; the screen console prints it as it grows. Control
// characters are written escaped so that a line stays one line. The most
// recent lines are kept (at most 10000).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Journal {
 public:
  using Listener = std::function<void(const std::string& line)>;

  static void record(std::string_view line);
  static std::vector<std::string> lines();
  static void clear();

  // Called for every later line, on the recording thread.
  static std::uint64_t addListener(Listener listener);
  static void removeListener(std::uint64_t token);
};

}  // namespace platform
