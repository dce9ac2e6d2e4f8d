#pragma once
// Commands of the program's front beyond the screen console's own, and the
// camera it films with.
//
//   help           the front's options and commands
//   cover LINK     the cover on screen posts its interaction message with
//                  LINK, as the page does when a person touches a link in it
//                  (pages are not run, so this is the one touch the console
//                  cannot make through the page)
//   await TEXT [SECONDS]
//                  lets the program run until the screen (as "screen"
//                  describes it, with the cover line below) shows TEXT,
//                  then prints "shown: TEXT"; an error after SECONDS
//                  (default 10)
//
// The cover line is "cover CODE on the tag" or "cover CODE parked" for the
// cover on screen, from the calls its page was given; it ends with
// " (loading)" while the cover holds only the loader, and with
// ": "MESSAGE"" when it holds the app's own error cover (a code the platform
// does not recognise, no connection) rather than the platform's cover.

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FrameSource;
class ScreenConsole;
class Window;
}  // namespace platform

namespace halvane {

void addFrontExtraCommands(platform::ScreenConsole& console, std::shared_ptr<platform::Window> window, std::ostream& out,
                           std::string usage);

// The cover on screen: its code, whether it is parked and what it holds;
// none without one.
struct FrontCover {
  enum class Holds { loader, platformCover, errorCover };
  std::string code;
  bool parked = false;
  Holds holds = Holds::loader;
  std::string message;  // the error cover's text
};
std::optional<FrontCover> frontCoverOnScreen(platform::Window& window);
// Its line, as above, with its line end; empty without a cover.
std::string frontCoverLine(platform::Window& window);

// What the camera films for --camera: the pictures in order, each once as
// the scanner takes it, then the last one again and again at 30 frames a
// second, as a camera goes on filming what is in front of it.
std::shared_ptr<platform::FrameSource> frontCameraSource(std::vector<std::filesystem::path> pictures, std::string& error);

}  // namespace halvane
