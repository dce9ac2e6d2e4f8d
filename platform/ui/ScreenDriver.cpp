#include "platform/ui/ScreenDriver.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Journal.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/Window.h"

#include <charconv>
#include <functional>
#include <istream>
#include <ostream>

namespace platform {

namespace {

// One thing a tap can touch.
struct Target {
  std::string title;
  std::string identifier;
  bool enabled = true;
  std::function<void()> touch;

  std::string label() const {
    std::string text = title.empty() ? identifier : title;
    if (!title.empty() && !identifier.empty()) text += " (" + identifier + ")";
    if (!enabled) text += " (disabled)";
    return text;
  }
};

void collectViews(View& view, std::vector<Target>& out) {
  if (view.isHidden() || view.alpha() <= 0 || !view.isUserInteractionEnabled()) return;
  if (auto* button = dynamic_cast<Button*>(&view)) {
    out.push_back({button->title(), button->accessibilityIdentifier(), button->isEnabled(), [button] { button->tap(); }});
  } else {
    for (const auto& recognizer : view.gestureRecognizers())
      if (auto* tap = dynamic_cast<TapGestureRecognizer*>(recognizer.get())) {
        const int taps = tap->numberOfTapsRequired();
        const std::string id = view.accessibilityIdentifier();
        out.push_back({{}, id, tap->isEnabled(), [tap, taps, id] {
                         Journal::record("tap " + id);
                         for (int i = 0; i < taps; ++i) tap->tap();
                       }});
      }
  }
  for (const auto& subview : std::vector(view.subviews())) collectViews(*subview, out);
}

std::vector<Target> targets(Window& window) {
  std::vector<Target> out;
  const TopOfWindow top = topOfWindow(window);
  if (top.alert != nullptr) {
    std::size_t number = 1;
    for (const auto& action : top.alert->displayedActions()) {
      AlertController* alert = top.alert;
      out.push_back({action->title(), std::to_string(number++), action->isEnabled(), [alert, action] { alert->tapAction(action); }});
    }
    return out;
  }
  if (top.content == nullptr) return out;
  auto* navigation = top.content->navigationController();
  if (navigation != nullptr && !navigation->isNavigationBarHidden()) {
    NavigationItem& item = top.content->navigationItem();
    if (auto back = navigation->backButtonTitle(); back && item.leftBarButtonItems.empty())
      out.push_back({*back, "back", true, [navigation] {
                       Journal::record("tap Back");
                       navigation->popViewController(true);
                     }});
    for (const auto* items : {&item.leftBarButtonItems, &item.rightBarButtonItems})
      for (const auto& bar : *items)
        out.push_back({bar->title().empty() ? bar->imageName() : bar->title(), bar->accessibilityIdentifier(), bar->isEnabled(),
                       [bar] { bar->tap(); }});
  }
  if (auto view = top.content->viewIfLoaded()) collectViews(*view, out);
  return out;
}

std::string list(const std::vector<Target>& all) {
  std::string text;
  for (const auto& target : all) text += (text.empty() ? "" : ", ") + target.label();
  return text.empty() ? std::string("none") : text;
}

}  // namespace

std::vector<std::string> ScreenDriver::candidates() const {
  std::vector<std::string> labels;
  for (const auto& target : targets(*window_)) labels.push_back(target.label());
  return labels;
}

std::expected<void, std::string> ScreenDriver::tap(std::string_view titleOrId) {
  window_->layoutIfNeeded();
  const auto all = targets(*window_);
  std::vector<const Target*> matches;
  for (const auto& target : all)
    if (target.title == titleOrId) matches.push_back(&target);
  if (matches.empty())
    for (const auto& target : all)
      if (!target.identifier.empty() && target.identifier == titleOrId) matches.push_back(&target);
  const std::string name(titleOrId);
  if (matches.empty()) return std::unexpected("nothing to tap named \"" + name + "\"; candidates: " + list(all));
  if (matches.size() > 1) return std::unexpected("several elements named \"" + name + "\"; candidates: " + list(all));
  if (!matches.front()->enabled) return std::unexpected("\"" + name + "\" is disabled; candidates: " + list(all));
  matches.front()->touch();
  settle();
  return {};
}

std::expected<void, std::string> ScreenDriver::back() {
  const TopOfWindow top = topOfWindow(*window_);
  if (top.alert != nullptr) return std::unexpected("an alert is up; candidates: " + list(targets(*window_)));
  auto* navigation = top.content != nullptr ? top.content->navigationController() : nullptr;
  if (navigation == nullptr || !navigation->backButtonTitle())
    return std::unexpected("no back button on this screen; candidates: " + list(targets(*window_)));
  Journal::record("tap Back");
  navigation->popViewController(true);
  settle();
  return {};
}

void ScreenDriver::wait(std::chrono::duration<double> duration) {
  auto clock = Clock::current();
  if (clock->isManual()) {
    if (auto* manual = dynamic_cast<ManualClock*>(clock.get()))
      manual->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(duration));
    settle();
    return;
  }
  RunLoop::main().runFor(std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration));
}

void ScreenDriver::settle() { RunLoop::main().runUntilIdle(); }

// --- Console

ScreenConsole::ScreenConsole(ScreenDriver& driver, std::ostream& out) : driver_(driver), out_(out) {
  listener_ = Journal::addListener([this](const std::string& line) { out_ << line << '\n' << std::flush; });
  commands_["screen"] = [this](ScreenDriver& d, std::string_view) {
    out_ << describeScreen(*d.window()) << std::flush;
    return std::string();
  };
  commands_["tap"] = [](ScreenDriver& d, std::string_view argument) {
    auto tapped = d.tap(argument);
    return tapped ? std::string() : tapped.error();
  };
  commands_["back"] = [](ScreenDriver& d, std::string_view) {
    auto went = d.back();
    return went ? std::string() : went.error();
  };
  commands_["wait"] = [](ScreenDriver& d, std::string_view argument) {
    double seconds = 0;
    auto [end, ec] = std::from_chars(argument.data(), argument.data() + argument.size(), seconds);
    if (ec != std::errc() || end != argument.data() + argument.size() || seconds < 0 || seconds > 3600)
      return std::string("wait takes a number of seconds from 0 to 3600");
    d.wait(std::chrono::duration<double>(seconds));
    return std::string();
  };
}

ScreenConsole::~ScreenConsole() { Journal::removeListener(listener_); }

void ScreenConsole::addCommand(std::string name, Command command) { commands_[std::move(name)] = std::move(command); }

bool ScreenConsole::execute(std::string_view line) {
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
  };
  line = trim(line);
  if (line.empty()) return true;
  const auto space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  const std::string_view argument = space == std::string_view::npos ? std::string_view() : trim(line.substr(space + 1));
  if (name == "quit") {
    Application::shared().terminate();
    return false;
  }
  auto command = commands_.find(name);
  if (command == commands_.end()) {
    std::string known;
    for (const auto& [commandName, ignored] : commands_) known += " " + commandName;
    out_ << "error: unknown command \"" << name << "\"; commands:" << known << " quit\n" << std::flush;
    return true;
  }
  const std::string error = command->second(driver_, argument);
  if (!error.empty()) out_ << "error: " << error << '\n' << std::flush;
  driver_.settle();
  return true;
}

void ScreenConsole::run(std::istream& in) {
  std::string line;
  while (std::getline(in, line))
    if (!execute(line)) return;
  execute("quit");
}

}  // namespace platform
