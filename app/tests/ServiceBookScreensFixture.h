#pragma once
// What the service book, form, folder and document screen tests stand on: a
// screen fixture (fresh home, manual clock, key window, container with the
// app's hooks), the app's storyboards, and the Plexa facade's networking,
// local database, download, store, thing and form services made for this
// test's session of the loopback platform.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Components/Features/FeatureConfig.h"
#include "Halvane/Dependencies.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "services/auth/AuthStatus.h"
#include "services/common/CoreDataService.h"
#include "services/common/DownloadService.h"
#include "services/common/Log.h"
#include "services/common/Network.h"
#include "services/common/Plexa.h"
#include "services/common/SignedInUser.h"
#include "services/common/User.h"
#include "services/common/tests/LoopbackPlatform.h"
#include "services/form/FormServiceImpl.h"
#include "services/store/StoreServiceImpl.h"
#include "services/thing/ThingServiceImpl.h"
#include "storyboards/AppStoryboards.h"
#include "tests/StandInStoryboards.h"
#include "platform/testing/WaitBound.h"

namespace halvane::test {

class ServiceBookScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network = plexa::Network::make(peer.baseURL(), "halvane");
    plexa::Plexa::setNetworkingService(network);
    data = std::make_shared<plexa::CoreDataService>();
    plexa::Plexa::setDataService(data);
    downloads = plexa::DownloadService::init(network);
    plexa::Plexa::setDownloadService(downloads);
    store = std::make_shared<plexa::StoreServiceImpl>(network, downloads);
    plexa::Plexa::setStoreService(store);
    things = std::make_shared<plexa::ThingServiceImpl>(network, store);
    plexa::Plexa::setThingService(things);
    forms = std::make_shared<plexa::FormServiceImpl>(network, nullptr, data);
    plexa::Plexa::setFormService(forms);
    // Cleared in both SetUp and TearDown, so no feature configuration carries from one test to the
    // next.
    FeatureConfig::setShared(nullptr);
    registerDependencies(*screens.container());
    for (const auto& name : AppStoryboards::names()) standIns.add(name, *AppStoryboards::definition(name));
    plexa::LogConfig::setDefault(std::make_shared<plexa::LogConfig>());
    plexa::LogConfig::default_()->setWriteToFile(true);
    // The sink and logged both take linesMutex, so they never read and append to the vector at the
    // same time.
    plexa::setSystemLogSink([this](plexa::LogLevel, std::string_view line) {
      std::lock_guard lock(linesMutex);
      lines.emplace_back(line);
    });
  }

  void TearDown() override {
    // The screen is removed and the loop settled while the sink and the user still exist; only
    // then are they torn down.
    screens.show(nullptr);
    settle();
    plexa::setSystemLogSink(nullptr);
    plexa::LogConfig::setDefault(nullptr);
    FeatureConfig::setShared(nullptr);
    if (auto user = plexa::User::current()) user->clear();
    plexa::setSignedInUserLookup(nullptr);
    plexa::AuthStatus::resetAuthState();
  }

  // A signed-in user of the tenant "halvane".
  void signIn() {
    auto user = plexa::User::init("rq:user:halvane#u1", "user@example.com", std::make_shared<plexa::Organization>("org"));
    user->save();
    // The tenant lookup returns "halvane" directly instead of reading it from the saved user.
    plexa::setSignedInUserLookup([] { return plexa::SignedInUser{"halvane"}; });
    plexa::AuthStatus::init("token-1", 300, std::string("refresh-1"), 1800);
  }

  void settle() { screens.settle(); }
  bool waitFor(const std::function<bool()>& predicate) {
    return platform::test::runMainUntil(predicate);
  }
  // Substring match across every captured line, so "Unpair" matches any line containing it.
  bool logged(std::string_view text) {
    std::lock_guard lock(linesMutex);
    return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  // The storyboard `name` through the container, its initial navigation
  // screen shown as the window's root; the screen at the bottom of its stack.
  template <class T>
  std::shared_ptr<T> showInitial(const std::string& name, const std::function<void(T&)>& configure = {}) {
    // Returns null when the initial screen is not a navigation or has no screens. If the first
    // screen is not a T, the navigation is still shown and null is returned. configure runs before
    // showing, so it can set inputs before the screen appears.
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(screens.storyboard(name)->instantiateInitialViewController());
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    auto screen = std::dynamic_pointer_cast<T>(navigation->viewControllers().front());
    if (screen && configure) configure(*screen);
    screens.show(navigation);
    settle();
    return screen;
  }

  // The same presented modally over a plain screen (`presenter`), as the app
  // shows it.
  template <class T>
  std::shared_ptr<T> presentInitial(const std::string& name, const std::function<void(T&)>& configure = {}) {
    // Each call replaces the previous presenter, so closed() always refers to the latest
    // presentation.
    presenter = std::make_shared<platform::ViewController>();
    screens.show(presenter);
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(screens.storyboard(name)->instantiateInitialViewController());
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    auto screen = std::dynamic_pointer_cast<T>(navigation->viewControllers().front());
    if (screen && configure) configure(*screen);
    presenter->present(navigation, false);
    settle();
    return screen;
  }
  // False when nothing was ever presented; true once the presented navigation has been dismissed.
  bool closed() const { return presenter && presenter->presentedViewController() == nullptr; }

  platform::AlertController* alert() const {
    auto root = screens.window()->rootViewController();
    platform::ViewController* top = root.get();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return dynamic_cast<platform::AlertController*>(top);
  }
  static std::vector<std::string> actionTitles(const platform::AlertController& alert) {
    std::vector<std::string> titles;
    for (const auto& action : alert.actions()) titles.push_back(action->title());
    return titles;
  }
  static std::string text(const char* key) { return platform::Bundle::main()->localizedString(key); }

  // The GraphQL operations the session received, in order.
  std::vector<std::string> operations() {
    std::vector<std::string> names;
    for (const auto& request : peer.requests()) {
      // Parsing with exceptions off turns a malformed body into a discarded value, which is_object
      // rejects. A request with both a body operation and a "graphql" part adds two names, the
      // body's first.
      auto body = nlohmann::json::parse(request.value("body", std::string()), nullptr, false);
      if (body.is_object() && body.contains("operationName")) names.push_back(body["operationName"].get<std::string>());
      for (const auto& part : request.value("parts", nlohmann::json::array()))
        if (part.value("name", "") == "graphql") {
          auto operation = nlohmann::json::parse(part.value("content", std::string()), nullptr, false);
          if (operation.is_object() && operation.contains("operationName"))
            names.push_back(operation["operationName"].get<std::string>());
        }
    }
    return names;
  }
  // The arguments the loopback platform's resolvers named `field` got.
  std::vector<nlohmann::json> calls(const std::string& field) {
    std::vector<nlohmann::json> found;
    for (const auto& call : peer.calls())
      if (call.value("field", "") == field) found.push_back(call["args"]);
    return found;
  }
  // The requests whose path ends with `suffix`.
  std::vector<nlohmann::json> requestsTo(const std::string& suffix) {
    std::vector<nlohmann::json> found;
    for (const auto& request : peer.requests()) {
      const auto path = request.value("path", std::string());
      // The size check keeps the offset from wrapping below zero; an empty suffix matches every
      // request.
      if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        found.push_back(request);
    }
    return found;
  }

  // Members are destroyed in reverse order, so screens is torn down before peer.
  plexa::testing::LoopbackPlatform peer;
  platform::test::ScreenFixture screens;
  StandInStoryboards standIns;
  std::shared_ptr<plexa::Network> network;
  std::shared_ptr<plexa::CoreDataService> data;
  std::shared_ptr<plexa::DownloadService> downloads;
  std::shared_ptr<plexa::StoreServiceImpl> store;
  std::shared_ptr<plexa::ThingServiceImpl> things;
  std::shared_ptr<plexa::FormServiceImpl> forms;
  std::shared_ptr<platform::ViewController> presenter;
  std::mutex linesMutex;
  std::vector<std::string> lines;
};

}  // namespace halvane::test
