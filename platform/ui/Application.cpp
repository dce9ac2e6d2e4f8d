/*
 * Keeps the process's single Application, which owns the delegate and the life-cycle state and
 * calls the delegate's hooks in order for launch, background, foreground and termination. Links
 * are routed by scheme: the own scheme goes to the delegate on a later main-queue turn, and a
 * short list of schemes goes to a replaceable system opener. The opener and the handler check are
 * global and guarded by one mutex. ApplicationMain blocks SIGINT and SIGTERM, waits for them on a
 * helper thread that posts terminate to the main queue, then launches and runs the main loop.
 */
#include "platform/ui/Application.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/Capture.h"
#include "platform/ui/Journal.h"
#include "platform/ui/PushNotifications.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace platform {

namespace {

// Atomic, so the orientation can be read and set from any thread.
std::atomic<InterfaceOrientation> orientation{InterfaceOrientation::portrait};

// Guards both replaceable functions. Callers copy a function under the lock and call it outside,
// so a callback that replaces either one does not deadlock.
std::mutex openerMutex;
Application::SystemOpener systemOpener;
Application::HandlerCheck handlerCheck;

bool defaultOpener(const std::string& url) {
  Journal::record("system open " + url);
  return true;
}

}  // namespace

std::string urlScheme(std::string_view url) {
  const auto colon = url.find(':');
  // No colon, or a colon in first place, gives an empty scheme.
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // The first character must be a letter; later ones may also be digits, '+', '-' or '.'.
    // "Web+Cal:x" gives "web+cal", and "1a:x" gives "".
    const bool valid = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!valid) return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

Application& Application::shared() {
  // Never deleted, so it outlives every static destructor at exit.
  static Application* application = new Application;  // lives for the process
  return *application;
}

InterfaceOrientation Application::statusBarOrientation() { return orientation.load(); }

void Application::setStatusBarOrientation(InterfaceOrientation value) { orientation.store(value); }

void Application::becomeActive() { NotificationCenter::defaultCenter().post(didBecomeActiveNotification); }

void Application::launch(std::vector<std::string> arguments, std::shared_ptr<ApplicationDelegate> delegate) {
  arguments_ = std::move(arguments);
  delegate_ = std::move(delegate);
  state_ = ApplicationState::inactive;
  terminated_ = false;
  std::vector<std::string> links;
  // The i + 1 bound ignores a trailing "--open", and ++i skips the link so it is not read as a
  // flag. For ["app","--open","x"], the link is x.
  for (std::size_t i = 0; i + 1 < arguments_.size(); ++i)
    if (arguments_[i] == "--open") links.push_back(arguments_[++i]);
  LaunchOptions options;
  // Only the first link goes into the launch options, but every link is delivered below.
  if (!links.empty()) options.emplace(launchOptionsURLKey, links.front());
  if (delegate_) {
    delegate_->willFinishLaunchingWithOptions(*this, options);
    delegate_->didFinishLaunchingWithOptions(*this, options);
  }
  state_ = ApplicationState::active;
  if (delegate_) delegate_->applicationDidBecomeActive(*this);
  becomeActive();
  for (const auto& link : links) {
    // Each link reaches the delegate on a later main-queue turn, after launch has returned and
    // did-become-active was sent.
    DispatchQueue::main().async([this, link] {
      const bool handled = delegate_ && delegate_->open(*this, link, {});
      Journal::record(std::string(handled ? "opened launch link " : "refused launch link ") + link);
    });
  }
}

void Application::enterBackground() {
  // will-resign-active is sent only when coming from active; from inactive, only
  // did-enter-background is sent.
  if (terminated_ || state_ == ApplicationState::background) return;
  if (state_ == ApplicationState::active && delegate_) delegate_->applicationWillResignActive(*this);
  state_ = ApplicationState::background;
  if (delegate_) delegate_->applicationDidEnterBackground(*this);
}

void Application::enterForeground() {
  if (terminated_ || state_ != ApplicationState::background) return;
  if (delegate_) delegate_->applicationWillEnterForeground(*this);
  state_ = ApplicationState::active;
  if (delegate_) delegate_->applicationDidBecomeActive(*this);
  becomeActive();
}

void Application::terminate() {
  if (terminated_) return;
  // Going through the background first means the delegate sees resign and background before
  // will-terminate.
  enterBackground();
  // Set before the delegate call, so a terminate re-entered from that call returns at once.
  terminated_ = true;
  if (delegate_) delegate_->applicationWillTerminate(*this);
  if (auto written = UserDefaults::standard()->synchronize(); !written)
    SystemLog::error("Could not write the user defaults at termination: " + written.error());
  Journal::record("terminated");
  // The loop is stopped only when ApplicationMain runs it. After launch() alone, nothing is
  // stopped.
  if (loopRunning_) RunLoop::main().stop();
}

void Application::setSystemOpener(SystemOpener opener) {
  std::lock_guard lock(openerMutex);
  systemOpener = std::move(opener);
}

void Application::setHandlerCheck(HandlerCheck check) {
  std::lock_guard lock(openerMutex);
  handlerCheck = std::move(check);
}

bool Application::canOpenURL(const std::string& url) const {
  const std::string scheme = urlScheme(url);
  // Only these schemes are allowed, so an empty scheme is refused.
  if (scheme != ownScheme && scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return false;
  HandlerCheck check;
  {
    std::lock_guard lock(openerMutex);
    check = handlerCheck;
  }
  // With no check installed, every allowed scheme counts as openable.
  return !check || check(url);
}

void Application::open(const std::string& url, const OpenURLOptions& options, std::function<void(bool)> completion) {
  const std::string scheme = urlScheme(url);
  // The completion always runs on a later main-queue turn, even when the answer is already known.
  auto answer = [completion = std::move(completion)](bool opened) {
    if (completion) DispatchQueue::main().async([completion, opened] { completion(opened); });
  };
  // The own scheme skips canOpenURL and answers false when there is no delegate.
  if (scheme == ownScheme) {
    DispatchQueue::main().async([this, url, options, answer] {
      const bool handled = delegate_ && delegate_->open(*this, url, options);
      Journal::record(std::string(handled ? "opened " : "not handled ") + url);
      answer(handled);
    });
    return;
  }
  if (!canOpenURL(url)) {
    Journal::record("refused open " + url);
    SystemLog::warning("Refused to open a link of an unsupported scheme");
    answer(false);
    return;
  }
  SystemOpener opener;
  {
    std::lock_guard lock(openerMutex);
    opener = systemOpener;
  }
  // The opener runs on the calling thread, outside the lock.
  answer(opener ? opener(url) : defaultOpener(url));
}

void Application::registerForRemoteNotifications() {
  DispatchQueue::main().async([this] {
    const auto outcome = PushProvider::outcome();
    if (outcome.token) {
      Journal::record("push token " + hexadecimalToken(*outcome.token));
      if (delegate_) delegate_->didRegisterForRemoteNotificationsWithDeviceToken(*this, *outcome.token);
    } else {
      Journal::record("push registration failed: " + outcome.error);
      if (delegate_) delegate_->didFailToRegisterForRemoteNotificationsWithError(*this, outcome.error);
    }
  });
}

Window* Application::keyWindow() const { return Window::keyWindow(); }

int ApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<ApplicationDelegate>()>& delegateFactory) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigset_t previous;
  // The signals are blocked before the waiter is created so it inherits the mask. sigwait only
  // receives signals that are blocked.
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  std::atomic<bool> ending{false};
  // The waiter captures locals by reference; the join below keeps them alive for as long as it
  // runs.
  std::thread waiter([&signals, &ending] {
    int received = 0;
    while (sigwait(&signals, &received) == 0) {
      if (ending.load()) return;
      // terminate is posted to the main queue so it runs on the main thread.
      DispatchQueue::main().async([] { Application::shared().terminate(); });
      return;
    }
  });

  std::vector<std::string> arguments(argv, argv + argc);
  Application& application = Application::shared();
  application.loopRunning_ = true;
  application.launch(std::move(arguments), delegateFactory ? delegateFactory() : nullptr);
  // If the delegate terminated during launch, the loop is never started.
  if (!application.isTerminated()) RunLoop::main().run();
  application.loopRunning_ = false;
  // The program ends when this returns: no camera may still hand a frame to
  // what its exit destroys.
  CaptureSession::endAll();

  ending.store(true);
  // ending is set first, so this SIGTERM wakes the waiter from sigwait and it returns without
  // posting terminate.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return 0;
}

}  // namespace platform
