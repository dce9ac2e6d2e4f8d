#pragma once
// What a screen test stands on: a fresh HALVANE_HOME, a manual clock, an
// empty journal, a key window and a dependency container; at its end the
// application has no delegate. Screens built through it are driven with the
// driver and checked on describe().

#include "platform/dispatch/Clock.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::test {

class ScreenFixture {
 public:
  ScreenFixture();
  ~ScreenFixture();
  ScreenFixture(const ScreenFixture&) = delete;
  ScreenFixture& operator=(const ScreenFixture&) = delete;

  const std::filesystem::path& home() const { return home_; }
  ManualClock& clock() { return *clock_; }
  const std::shared_ptr<Window>& window() const { return window_; }
  const std::shared_ptr<Container>& container() const { return container_; }
  ScreenDriver& driver() { return driver_; }

  // Makes `root` the window's root screen.
  void show(std::shared_ptr<ViewController> root);
  // The storyboard `name` made through the fixture's container.
  std::shared_ptr<Storyboard> storyboard(const std::string& name) const;
  std::string describe() const;
  // Runs the main queue until idle.
  void settle();

 private:
  std::filesystem::path home_;
  std::optional<std::string> previousHome_;
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<Container> container_;
  ScreenDriver driver_;
};

}  // namespace platform::test
