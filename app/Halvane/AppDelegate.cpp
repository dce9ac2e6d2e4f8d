/*
 * Runs the application's lifecycle. At launch it makes the sandbox private, removes partial
 * downloads, configures the Plexa facade, and builds the window from storyboard "Main" through one
 * dependency container. It then starts three tasks: checking the stored user, checking the app
 * version and, after a delay, registering for notifications. Observers rebuild the root on a
 * locale change and switch between the scan and main screens on a session change. Incoming links
 * are resolved into HalvaneURI cases and presented from the window's root. Every alert and screen
 * is presented from that root, so nothing appears while the window has none.
 */
#include "Halvane/AppDelegate.h"

#include <chrono>

#include "Components/DeepLinks/HalvaneURI.h"
#include "Components/Features/FeatureConfig.h"
#include "Halvane/Dependencies.h"
#include "Halvane/FirstLaunchFlag.h"
#include "Halvane/PresentLoginScreen.h"
#include "Halvane/ViewSwitching.h"
#include "modules/common/ErrorTexts.h"
#include "modules/document/controller/DocumentListTableViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/PerformRequests.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPClient.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "services/api/InstallationAPI.h"
#include "services/auth/AuthError.h"
#include "services/common/Log.h"
#include "services/common/Plexa.h"
#include "services/common/ServerError.h"
#include "services/common/URIResolver.h"
#include "services/messaging/services/Application.h"
#include "services/messaging/services/ApplicationService.h"
#include "services/messaging/services/MessagingService.h"
#include "services/user/UserService.h"

namespace halvane {

namespace {

using plexa::Plexa;

// Logs under the platform delegate call's own name.
void logDelegateCall(std::string_view message, plexa::LogLevel level, std::string_view function, int line) {
  // __FILE__ names this file, but the line and function come from the caller, so the log entry
  // carries the platform delegate method's name instead of this helper's.
  plexa::Log(message, level, __FILE__, line, function);
}

}  // namespace

// Device token as the hexadecimal string the messaging service is given.
std::string deviceTokenHexStrings(const std::vector<std::uint8_t>& token) { return platform::hexadecimalToken(token); }

// Built once with registerDependencies and passed to every storyboard opened here, so screens from
// "Main" and "DocumentList" take their services from the same container.
AppDelegate::AppDelegate() : container_(std::make_shared<platform::Container>(registerDependencies)) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::willFinishLaunchingWithOptions(platform::Application&, const platform::LaunchOptions&) { return true; }

bool AppDelegate::didFinishLaunchingWithOptions(platform::Application&, const platform::LaunchOptions&) {
  // Folders an earlier version left open to others become private now, not
  // at their next use, which may be far off (the draft pictures' folder waits
  // for a draft with pictures).
  platform::Sandbox::makeHomePrivate();
  // Downloads write beside their destinations in the app's folders; a run
  // killed during one left its partial file there.
  for (const auto& folder : {platform::Sandbox::documents(), platform::Sandbox::library(), platform::Sandbox::temporary()})
    platform::removePartialDownloads(folder);
  platform::CrashRecorder::shared().configure();
  // The facade is initialized with the bundle's base URL before its options are set and before any
  // of its services is used below.
  Plexa::initialize("halvane", platform::Bundle::main()->infoValue("PLEXA_API_BASE_URL"));
  // The user comes with the workspaces and roles the screens' rights are
  // read from; the facade's user service reads this once, when first built.
  Plexa::setUserResponseOptions({plexa::UserResponseOptions::withWorkspaces, plexa::UserResponseOptions::withRoles});
  Plexa::setShowFallbackCover(true);
  Plexa::setIsHistoryUniqueByUser(true);
  Plexa::setFormDefaultReportName("report:vextra-form.pdf");

  // The window is made key and visible before the root is assigned; a missing "Main" leaves it
  // without a root.
  window_ = std::make_shared<platform::Window>();
  window_->makeKeyAndVisible();
  // Without a storyboard "Main" the window has no root screen.
  auto main = platform::Storyboard::named("Main", container_);
  window_->setRootViewController(main ? main->instantiateInitialViewController() : nullptr);

  firstLaunchFlag("application(_:didFinishLaunchingWithOptions:)");

  // A locale change rebuilds the whole root from "Main", so the screens are built again under the
  // new locale. The weak capture keeps the observer from holding the delegate.
  platform::NotificationCenter::defaultCenter().addObserver(
      platform::Locale::currentLocaleDidChangeNotification, nullptr, platform::DispatchQueue::main(),
      [weak = weak_from_this()](const platform::Notification&) {
        if (auto self = weak.lock()) self->rebuildRootScreen();
      });

  // Another program signed in or out on the same home: the screens follow
  // the session the home holds now, or nobody.
  platform::NotificationCenter::defaultCenter().addObserver(
      plexa::Notifications::sessionChanged, nullptr, platform::DispatchQueue::main(), [](const platform::Notification&) {
        // The session decides the screen: anyone signed in goes to scan, and nobody signed in goes
        // back to the main screen.
        if (plexa::User::current())
          ViewSwitching::showScanScreen();
        else
          ViewSwitching::showMainScreen();
      });

  // The callbacks hold the delegate strongly until each reply arrives.
  auto self = shared_from_this();
  Plexa::userService()->me(plexa::Tenant::Case::automatic, [self](auto result) { self->handleCurrentUser(result); });
  Plexa::applicationService()->fetchApplication([self](auto result) { self->handleVersionCheck(result); });
  // Notification permission and registration are put off by remoteNotificationDelaySeconds instead
  // of being done during launch.
  platform::performAfterDelay(this, std::chrono::seconds(remoteNotificationDelaySeconds),
                              [self] { self->registerRemoteNotification(); });
  return true;
}

void AppDelegate::applicationWillEnterForeground(platform::Application&) {
  // Another program may have signed in or out meanwhile: the screens follow
  // the session the home holds, whoever they show (sessionChanged).
  (void)plexa::User::followHome();
  // The version is checked again on every return to the foreground, so a required-update alert
  // comes back each time the app is still obsolete.
  Plexa::applicationService()->fetchApplication([self = shared_from_this()](auto result) { self->handleVersionCheck(result); });
}

bool AppDelegate::open(platform::Application&, const std::string& url, const platform::OpenURLOptions&) {
  auto resolved = plexa::URIResolver<HalvaneURI>::resolve(url);
  // An unresolvable link is logged, written to the journal and refused with false.
  if (!resolved) {
    logDelegateCall("Failed fetch plexa uri. Error : " + resolved.error().description(), plexa::LogLevel::error,
                    "application(_:open:options:)", __LINE__);
    platform::Journal::record("link refused: " + url + " (" + resolved.error().description() + ")");
    return false;
  }
  platform::Journal::record("link accepted: " + url + " -> " + resolved->caseName());
  // The root may be null here; the presenting steps below then build nothing, yet the link still
  // counts as accepted.
  const auto root = window_ ? window_->rootViewController() : nullptr;
  // Without a root screen there is nothing to present from: no screen is built.
  const auto presentFeatureScreen = [&root](const Feature& feature) {
    if (root) presentFeature(*root, feature);
  };

  if (const auto* pairing = std::get_if<HalvaneURI::Pairing>(&resolved->value())) {
    // A pairing link carries no labels.
    presentFeatureScreen(Feature::Pairing{.vxcode = pairing->vxcode, .workspace = pairing->workspace, .labels = std::nullopt});
  } else if (const auto* list = std::get_if<HalvaneURI::List>(&resolved->value())) {
    // A list link needs storyboard "DocumentList" whose initial controller is a navigation
    // controller with a DocumentListTableViewController first. Otherwise the already resolved link
    // is refused.
    auto storyboard = platform::Storyboard::named("DocumentList", container_);
    auto navigation = storyboard ? std::dynamic_pointer_cast<platform::NavigationController>(
                                       storyboard->instantiateInitialViewController())
                                 : nullptr;
    const auto& stack = navigation ? navigation->viewControllers() : std::vector<std::shared_ptr<platform::ViewController>>{};
    auto documents = stack.empty() ? nullptr : std::dynamic_pointer_cast<DocumentListTableViewController>(stack.front());
    if (!documents) {
      platform::Journal::record("link refused: " + url + " (no document list in storyboard \"DocumentList\")");
      return false;
    }
    documents->setTitle(list->title);
    documents->attributes = list->attributes;
    if (root) root->present(navigation, true);
  } else if (const auto* form = std::get_if<HalvaneURI::Form>(&resolved->value())) {
    presentFeatureScreen(Feature::Form{.formTemplateId = form->formTemplateId, .thingId = form->thingId, .tenant = form->tenant});
  } else if (const auto* book = std::get_if<HalvaneURI::ServiceBook>(&resolved->value())) {
    presentFeatureScreen(
        Feature::Servicebook{.thing = book->thingId, .thingName = book->thingName, .labels = book->formLabels, .tenant = book->tenant});
  }
  // Any resolved case reaches here and returns true, including one with no root to present from.
  return true;
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(platform::Application&, const std::vector<std::uint8_t>& token) {
  // Sent as an APNs token in hexadecimal form.
  Plexa::messagingService()->register_(plexa::NotificationTokenType::apns, deviceTokenHexStrings(token));
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(platform::Application&, const std::string& error) {
  logDelegateCall("Failed register to remote notification with error: " + error + ".", plexa::LogLevel::warning,
                  "application(_:didFailToRegisterForRemoteNotificationsWithError:)", __LINE__);
  // After a failed registration the APNs token is removed from the messaging service; the
  // removal's result is ignored.
  Plexa::messagingService()->remove(plexa::NotificationTokenType::apns, [](auto) {});
}

void AppDelegate::didReceiveRemoteNotification(platform::Application&, std::function<void()> completionHandler) {
  logDelegateCall("", plexa::LogLevel::debug, "application(_:didReceiveRemoteNotification:fetchCompletionHandler:)", __LINE__);
  // Only logged; the completion runs at once and nothing is fetched.
  if (completionHandler) completionHandler();
}

void AppDelegate::userNotificationCenterWillPresent(std::function<void()> completionHandler) {
  if (completionHandler) completionHandler();
}

void AppDelegate::userNotificationCenterDidReceive(std::function<void()> completionHandler) {
  if (completionHandler) completionHandler();
}

void AppDelegate::registerRemoteNotification() {
  auto& center = platform::UserNotificationCenter::current();
  // The delegate is held weakly and is set before authorization is requested.
  center.setDelegate(std::weak_ptr<platform::UserNotificationCenterDelegate>(shared_from_this()));
  // Badge, sound and alert are OR-ed into one mask. The answer is ignored, and remote registration
  // goes ahead either way.
  center.requestAuthorization(static_cast<unsigned>(platform::AuthorizationOption::badge) |
                                  static_cast<unsigned>(platform::AuthorizationOption::sound) |
                                  static_cast<unsigned>(platform::AuthorizationOption::alert),
                              [](bool, std::optional<std::string>) {});
  platform::Application::shared().registerForRemoteNotifications();
}

void AppDelegate::handleCurrentUser(const std::expected<std::shared_ptr<plexa::User>, plexa::AuthError>& result) {
  // Only an unauthorized server error acts. A success or any other failure, such as a network
  // error, returns without a change.
  if (result || !result.error().isServer(plexa::ServerError::ServerErrorStatus::unauthorized)) return;
  // The logout happens before the alert, so the session is already gone whichever button is
  // chosen.
  Plexa::userService()->logout();
  auto alert = std::make_shared<platform::AlertController>(localized("ERROR_SESSION_EXPIRED_TITLE"),
                                                           localized("ERROR_SESSION_EXPIRED_MESSAGE"),
                                                           platform::AlertControllerStyle::alert);
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_OK_BUTTON"), platform::AlertActionStyle::cancel));
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("SIGNIN_TITLE"), platform::AlertActionStyle::default_, [self = shared_from_this()](platform::AlertAction&) {
        // The root is looked up when the button is tapped, so a root rebuilt in the meantime is
        // the one used.
        if (auto root = self->window_ ? self->window_->rootViewController() : nullptr) presentLoginScreen(*root);
      }));
  if (auto root = window_ ? window_->rootViewController() : nullptr) root->present(alert, true);
}

void AppDelegate::handleVersionCheck(const std::expected<std::shared_ptr<plexa::Application>, plexa::ServerError>& result) {
  // Nothing happens on failure or on an empty reply. An obsolete version takes precedence, and the
  // optional-update alert is considered only when the version is not obsolete.
  if (!result || !*result) return;
  if ((*result)->isObsolete().value_or(false))
    showRequiredUpdateAlert();
  else if ((*result)->isLatest() == false)
    showAvailableUpdateAlert();
}

void AppDelegate::showRequiredUpdateAlert() {
  auto alert = std::make_shared<platform::AlertController>(localized("APPLICATION_UPDATE_REQUIRED_TITLE"),
                                                           localized("APPLICATION_UPDATE_REQUIRED_MESSAGE"),
                                                           platform::AlertControllerStyle::alert);
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("APPLICATION_UPDATE_ACCEPT_BUTTON"), platform::AlertActionStyle::default_,
      [self = shared_from_this()](platform::AlertAction&) {
        // Each accept opens the store and then builds and presents a new instance of the same
        // alert.
        self->openStorePage();
        // The alert comes back every time it is dismissed.
        self->showRequiredUpdateAlert();
      }));
  if (auto root = window_ ? window_->rootViewController() : nullptr) root->present(alert, true);
}

void AppDelegate::showAvailableUpdateAlert() {
  // Skipped once the user has chosen never to be asked, which is stored in user defaults, or after
  // one offer in this run. updateAsked_ is set even when there is no root, which still uses up
  // that one offer.
  if (platform::UserDefaults::standard()->boolean(doNotAskAgainForUpdateKey).value_or(false) || updateAsked_) return;
  auto alert = std::make_shared<platform::AlertController>(localized("APPLICATION_UPDATE_AVAILABLE_TITLE"),
                                                           localized("APPLICATION_UPDATE_AVAILABLE_MESSAGE"),
                                                           platform::AlertControllerStyle::alert);
  alert->addAction(std::make_shared<platform::AlertAction>(localized("APPLICATION_UPDATE_ACCEPT_BUTTON"),
                                                           platform::AlertActionStyle::default_,
                                                           [self = shared_from_this()](platform::AlertAction&) { self->openStorePage(); }));
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("APPLICATION_UPDATE_DENY_BUTTON"), platform::AlertActionStyle::default_, [](platform::AlertAction&) {
        auto defaults = platform::UserDefaults::standard();
        // Only the deny button stores the flag. Cancel stores nothing, so the offer can return on
        // a later run.
        defaults->setBool(doNotAskAgainForUpdateKey, true);
        (void)defaults->synchronize();
      }));
  updateAsked_ = true;
  if (auto root = window_ ? window_->rootViewController() : nullptr) root->present(alert, true);
}

// Uses the same storyboard and container as launch and replaces the whole root, which drops any
// presented screens and stack. Nothing changes without a storyboard or a window.
void AppDelegate::rebuildRootScreen() {
  auto main = platform::Storyboard::named("Main", container_);
  if (main && window_) window_->setRootViewController(main->instantiateInitialViewController());
}

void AppDelegate::openStorePage() {
  // When storePageAddress does not parse, nothing is opened.
  if (const auto address = platform::URL::parse(storePageAddress)) platform::Application::shared().open(address->absoluteString(), {});
}

}  // namespace halvane
