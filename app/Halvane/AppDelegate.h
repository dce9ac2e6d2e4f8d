#pragma once
// The application's delegate: starts the services and the first screen,
// checks the session and the version against the platform, registers for
// push notifications and opens the application's links. Everything runs on
// the main thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/PushNotifications.h"

namespace platform {
class Container;
class Window;
}  // namespace platform

namespace plexa {
class Application;
class AuthError;
class ServerError;
class User;
}  // namespace plexa

namespace halvane {

class AppDelegate : public platform::ApplicationDelegate,
                    public platform::UserNotificationCenterDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // The store page the update alerts open.
  static constexpr const char* storePageAddress = "https://store.halvane.example/apps/halvane";
  static constexpr const char* doNotAskAgainForUpdateKey = "DoNotAskAgainForUpdate";
  // Seconds between the end of launch and the push registration.
  static constexpr int remoteNotificationDelaySeconds = 15;

  // No window yet, a container made with the registration step, no update
  // asked.
  AppDelegate();
  ~AppDelegate() override;

  std::shared_ptr<platform::Window> window() const override { return window_; }
  void setWindow(std::shared_ptr<platform::Window> window) { window_ = std::move(window); }
  const std::shared_ptr<platform::Container>& container() const { return container_; }
  bool updateAsked() const { return updateAsked_; }

  // --- The application's calls
  bool willFinishLaunchingWithOptions(platform::Application& application, const platform::LaunchOptions& options) override;
  bool didFinishLaunchingWithOptions(platform::Application& application, const platform::LaunchOptions& options) override;
  void applicationWillEnterForeground(platform::Application& application) override;
  void applicationWillResignActive(platform::Application&) override {}
  void applicationDidEnterBackground(platform::Application&) override {}
  void applicationDidBecomeActive(platform::Application&) override {}
  void applicationWillTerminate(platform::Application&) override {}
  bool open(platform::Application& application, const std::string& url, const platform::OpenURLOptions& options) override;
  void didRegisterForRemoteNotificationsWithDeviceToken(platform::Application& application,
                                                        const std::vector<std::uint8_t>& token) override;
  void didFailToRegisterForRemoteNotificationsWithError(platform::Application& application, const std::string& error) override;
  // Logs the notification's arrival and calls the completion.
  void didReceiveRemoteNotification(platform::Application& application, std::function<void()> completionHandler);

  // --- The user-notification centre's calls: no action, the completion runs.
  void userNotificationCenterWillPresent(std::function<void()> completionHandler);
  void userNotificationCenterDidReceive(std::function<void()> completionHandler);
  void userNotificationCenterOpenSettings() {}

  // Becomes the notification centre's delegate, asks for badge, sound and
  // alert authorization, and registers for remote notifications without
  // waiting for the answer.
  void registerRemoteNotification();
  void showRequiredUpdateAlert();
  void showAvailableUpdateAlert();

 private:
  void handleCurrentUser(const std::expected<std::shared_ptr<plexa::User>, plexa::AuthError>& result);
  void handleVersionCheck(const std::expected<std::shared_ptr<plexa::Application>, plexa::ServerError>& result);
  void rebuildRootScreen();
  void openStorePage();

  std::shared_ptr<platform::Window> window_;
  std::shared_ptr<platform::Container> container_;
  bool updateAsked_ = false;
};

// The bytes of a device token as text: two lower-case hexadecimal digits
// per byte, in order, without separator.
std::string deviceTokenHexStrings(const std::vector<std::uint8_t>& token);

}  // namespace halvane
