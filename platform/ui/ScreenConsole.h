#pragma once
// A line console over a ScreenDriver: "screen" prints the described screen,
// "tap <title or id>", "back", "wait <seconds>", "type <field> <text>"
// (replaces the field's text; a text in double quotes is taken without
// them, so "" empties the field), "switch <name> on|off", "segment <name>
// <title>", "swipe left|right|<row title>", "scroll", "pick <file>|cancel",
// "quit" (terminates the application). A field, switch or segmented control
// is named as the driver names it; a name with spaces is written in double
// quotes. type, switch, segment, swipe, scroll and pick print the screen
// they leave. Journal lines are printed as they are recorded; errors are
// printed and the console goes on. Other commands can be added.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

namespace platform {

class ScreenDriver;

class ScreenConsole {
 public:
  // Runs one command with its argument text; gives an error text, or empty.
  using Command = std::function<std::string(ScreenDriver& driver, std::string_view argument)>;

  ScreenConsole(ScreenDriver& driver, std::ostream& out);
  ~ScreenConsole();
  ScreenConsole(const ScreenConsole&) = delete;
  ScreenConsole& operator=(const ScreenConsole&) = delete;

  void addCommand(std::string name, Command command);
  // Runs one line; false once "quit" ran.
  bool execute(std::string_view line);
  // Runs lines until "quit" or the end of the input, which also quits.
  void run(std::istream& in);

 private:
  ScreenDriver& driver_;
  std::ostream& out_;
  std::map<std::string, Command, std::less<>> commands_;
  std::uint64_t listener_ = 0;
};

}  // namespace platform
