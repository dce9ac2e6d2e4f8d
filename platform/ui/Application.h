#pragma once
// The running application: its delegate and life cycle, the interface
// orientation, links, push registration and the "became active"
// notification.
//
// ApplicationMain launches the delegate and runs the main loop until the
// application terminates: by `terminate()`, or by SIGINT or SIGTERM, which
// a thread receives with sigwait (ApplicationMain blocks both signals
// first, so call it before starting other threads).

#include "platform/ui/Responder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Application;
class Window;

// Raw values as the platform numbers them.
enum class InterfaceOrientation { unknown = 0, portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };
enum class ApplicationState { inactive, active, background };

using LaunchOptions = std::map<std::string, std::string, std::less<>>;
using OpenURLOptions = std::map<std::string, std::string, std::less<>>;

class ApplicationDelegate : public Responder {
 public:
  virtual bool willFinishLaunchingWithOptions(Application&, const LaunchOptions&) { return true; }
  virtual bool didFinishLaunchingWithOptions(Application&, const LaunchOptions&) { return true; }
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidEnterBackground(Application&) {}
  virtual void applicationWillEnterForeground(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
  // A link of the application's own scheme; true when it was handled.
  virtual bool open(Application&, const std::string& /*url*/, const OpenURLOptions&) { return false; }
  virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application&, const std::vector<std::uint8_t>& /*token*/) {}
  virtual void didFailToRegisterForRemoteNotificationsWithError(Application&, const std::string& /*error*/) {}
  // The delegate's window, if it has one.
  virtual std::shared_ptr<Window> window() const { return nullptr; }
};

class Application : public Responder {
 public:
  static constexpr const char* didBecomeActiveNotification = "ApplicationDidBecomeActive";
  // The application's own link scheme.
  static constexpr const char* ownScheme = "halvane";
  // Launch option holding a launch link.
  static constexpr const char* launchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

  static Application& shared();

  // Readable from any thread.
  static InterfaceOrientation statusBarOrientation();
  static void setStatusBarOrientation(InterfaceOrientation orientation);
  // Posts didBecomeActiveNotification on the default centre.
  static void becomeActive();

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::vector<std::string>& launchArguments() const { return arguments_; }
  ApplicationState applicationState() const { return state_; }
  bool isTerminated() const { return terminated_; }

  // The launch without the loop: records the arguments, will- and
  // did-finish-launching, did-become-active, then (on the next main-queue
  // turn) each launch link, given by "--open <link>" arguments. Main thread.
  void launch(std::vector<std::string> arguments, std::shared_ptr<ApplicationDelegate> delegate);
  // will-resign-active (when active), did-enter-background, will-terminate,
  // writes the standard defaults, journals "terminated" and stops the main
  // loop when ApplicationMain runs it. Once; main thread.
  void terminate();
  // Leaving for the background and coming back, as the system would.
  void enterBackground();
  void enterForeground();

  // Links. The application's scheme goes to the delegate on the next loop
  // turn; http, https, mailto and tel go to the system opener; any other
  // scheme is refused. The completion runs on the main queue.
  void open(const std::string& url, const OpenURLOptions& options = {}, std::function<void(bool)> completion = {});
  bool canOpenURL(const std::string& url) const;
  // Replaces the system opener (nullptr restores the default, which writes
  // the link to the journal and answers true). Links never reach a shell.
  using SystemOpener = std::function<bool(const std::string& url)>;
  static void setSystemOpener(SystemOpener opener);
  // Whether the system has a handler for a link of a supported scheme (true
  // by default). Tests answer false to stand for a device without one;
  // nullptr restores the default.
  using HandlerCheck = std::function<bool(const std::string& url)>;
  static void setHandlerCheck(HandlerCheck check);

  // The push provider answers on the next main-queue turn: the delegate gets
  // the token or the error.
  void registerForRemoteNotifications();

  Window* keyWindow() const;
  Responder* nextResponder() const override { return delegate_.get(); }

 private:
  friend int ApplicationMain(int, char**, const std::function<std::shared_ptr<ApplicationDelegate>()>&);
  Application() = default;

  std::shared_ptr<ApplicationDelegate> delegate_;
  std::vector<std::string> arguments_;
  ApplicationState state_ = ApplicationState::inactive;
  bool terminated_ = false;
  bool loopRunning_ = false;
};

// The program's entry: launches a delegate made by `delegateFactory` and
// runs the main loop; gives 0 when the application terminated.
int ApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<ApplicationDelegate>()>& delegateFactory);

// The scheme of a link, lower-cased; empty when the text has none.
std::string urlScheme(std::string_view url);

}  // namespace platform
