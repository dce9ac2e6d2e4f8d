/*
 * Builds the world a screen test runs in and takes it down again. The constructor points
 * HALVANE_HOME at a new temporary folder, keeping any previous value. It installs the manual
 * clock, drains the main queue, clears the journal and then shows the window. The destructor
 * reverses this: it drops the root screen and drains the queue, then clears the delegate, clock
 * and standard settings, restores HALVANE_HOME and deletes the folder.
 */
#include "platform/testing/ScreenFixture.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/Application.h"
#include "platform/ui/Journal.h"
#include "platform/ui/ScreenDescriber.h"

#include <cstdlib>

namespace platform::test {

namespace {

std::filesystem::path freshHome() {
  // A random UUID in the name keeps each fixture's home apart from any other in the same temporary
  // folder.
  auto path = std::filesystem::temp_directory_path() / ("halvane-screens-" + UUID().uuidString());
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace

ScreenFixture::ScreenFixture()
    : home_(freshHome()),
      clock_(std::make_shared<ManualClock>()),
      window_(std::make_shared<Window>()),
      container_(std::make_shared<Container>()),
      driver_(window_) {
  if (const char* previous = std::getenv("HALVANE_HOME")) previousHome_ = previous;
  ::setenv("HALVANE_HOME", home_.c_str(), 1);
  UserDefaults::setStandard(nullptr);
  Clock::setCurrent(clock_);
  RunLoop::main().runUntilIdle();
  Journal::clear();
  window_->makeKeyAndVisible();
}

ScreenFixture::~ScreenFixture() {
  // The root screen is dropped and the queue drained while clock and settings are still installed,
  // so work the screen posts on its way out runs with them in place.
  window_->setRootViewController(nullptr);
  RunLoop::main().runUntilIdle();
  // A delegate a test launched does not outlive the test.
  Application::shared().setDelegate(nullptr);
  Clock::setCurrent(nullptr);
  UserDefaults::setStandard(nullptr);
  if (previousHome_) ::setenv("HALVANE_HOME", previousHome_->c_str(), 1);
  else ::unsetenv("HALVANE_HOME");
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

void ScreenFixture::show(std::shared_ptr<ViewController> root) { window_->setRootViewController(std::move(root)); }

std::shared_ptr<Storyboard> ScreenFixture::storyboard(const std::string& name) const { return Storyboard::named(name, container_); }

std::string ScreenFixture::describe() const { return describeScreen(*window_); }

void ScreenFixture::settle() { RunLoop::main().runUntilIdle(); }

}  // namespace platform::test
