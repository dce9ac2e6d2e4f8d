#include "Halvane/FrontExtras.h"

#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <ostream>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "ombrix/CoverWebView.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/media/FrameSource.h"
#include "platform/media/Image.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

namespace halvane {

namespace {

// The first cover view under `view` among those the screen's description
// shows (`shown`), depth first.
ombrix::CoverWebView* frontFindCoverView(platform::View& view, const std::unordered_set<const platform::View*>& shown) {
  if (view.isHidden()) return nullptr;
  if (auto* cover = dynamic_cast<ombrix::CoverWebView*>(&view); cover != nullptr && shown.contains(cover)) return cover;
  for (const auto& child : view.subviews())
    if (auto* found = child ? frontFindCoverView(*child, shown) : nullptr) return found;
  return nullptr;
}

ombrix::CoverWebView* frontCoverView(platform::Window& window) {
  const auto top = platform::topOfWindow(window);
  const auto shown = platform::shownViews(window);
  for (auto* screen : {top.content, top.screen})
    if (screen && screen->isViewLoaded())
      if (auto* cover = frontFindCoverView(*screen->view(), shown)) return cover;
  return nullptr;
}

// The single-quoted arguments of a cover call, read back as the cover view
// escaped them; none when the call is not `function`.
std::optional<std::vector<std::string>> frontScriptArguments(std::string_view script, std::string_view function) {
  if (!script.starts_with(function) || script.substr(function.size()).substr(0, 1) != "(") return std::nullopt;
  std::vector<std::string> arguments;
  for (std::size_t i = function.size() + 1; i < script.size(); ++i) {
    if (script[i] != '\'') continue;
    std::string text;
    for (++i; i < script.size() && script[i] != '\''; ++i) {
      if (script[i] != '\\' || i + 1 >= script.size()) {
        text += script[i];
        continue;
      }
      const char escaped = script[++i];
      if (escaped == 'n') text += '\n';
      else if (escaped == 'r') text += '\r';
      else if (escaped == 'u' && i + 4 < script.size()) {
        // \u2028 and \u2029, the only code points written as escapes.
        text += script.substr(i + 1, 4) == "2028" ? "\u2028" : "\u2029";
        i += 4;
      } else text += escaped;
    }
    arguments.push_back(std::move(text));
  }
  return arguments;
}

// The code a cover call names: its first quoted argument.
std::optional<std::string> frontScriptCode(std::string_view script, std::string_view function) {
  auto arguments = frontScriptArguments(script, function);
  if (!arguments || arguments->empty()) return std::nullopt;
  return std::move(arguments->front());
}

// The text of the app's own error cover: its design is {"kind": "error...",
// "message": TEXT}; none for a cover of the platform.
std::optional<std::string> frontErrorCoverMessage(const std::string& design) {
  const auto json = platform::parseBoundedJSON(design);
  if (!json || !json->is_object()) return std::nullopt;
  const auto kind = json->find("kind");
  const auto message = json->find("message");
  if (kind == json->end() || !kind->is_string() || !kind->get_ref<const std::string&>().starts_with("error")) return std::nullopt;
  return message != json->end() && message->is_string() ? message->get<std::string>() : std::string();
}

// A camera filming pictures: each once, in order, as fast as the scanner
// takes them; then the last one again and again at 30 frames a second.
class FrontCameraSource final : public platform::FrameSource {
 public:
  explicit FrontCameraSource(std::vector<platform::Image> pictures) : pictures_(std::move(pictures)) {}

  std::optional<platform::SampleBuffer> nextSample() override {
    std::size_t index;
    {
      std::lock_guard lock(mutex_);
      index = next_ < pictures_.size() ? next_++ : pictures_.size() - 1;
    }
    return platform::SampleBuffer{platform::PixelBuffer::makeBiPlanar(pictures_[index]), std::nullopt};
  }

  std::chrono::nanoseconds frameInterval() const override {
    std::lock_guard lock(mutex_);
    return next_ < pictures_.size() ? std::chrono::nanoseconds::zero() : std::chrono::nanoseconds(1'000'000'000 / 30);
  }

 private:
  std::vector<platform::Image> pictures_;
  mutable std::mutex mutex_;
  std::size_t next_ = 0;
};

}  // namespace

namespace {

// Replays one call a cover page was given: which covers exist, and where
// each was placed last.
void frontReplay(std::vector<FrontCover>& covers, const std::string& script) {
  // A new cover holds the loader until its content is set.
  const auto create = [&](const std::string& code, bool parked) {
    std::erase_if(covers, [&](const FrontCover& cover) { return cover.code == code; });
    covers.push_back({code, parked, FrontCover::Holds::loader, {}});
  };
  const auto place = [&](const std::string& code, bool parked) {
    for (auto& cover : covers)
      if (cover.code == code) cover.parked = parked;
  };
  if (auto code = frontScriptCode(script, "initCoverOnQuorb")) create(*code, false);
  else if (auto code = frontScriptCode(script, "initCoverInSplash")) create(*code, true);
  else if (auto code = frontScriptCode(script, "setCoverInSplash")) place(*code, true);
  else if (auto code = frontScriptCode(script, "setCoverHomography")) place(*code, false);
  else if (auto content = frontScriptArguments(script, "setCoverContent"); content && content->size() >= 3) {
    const auto message = frontErrorCoverMessage((*content)[2]);
    for (auto& cover : covers) {
      if (cover.code != content->front()) continue;
      cover.holds = message ? FrontCover::Holds::errorCover : FrontCover::Holds::platformCover;
      cover.message = message.value_or("");
    }
  }
  else if (auto code = frontScriptCode(script, "removeCover")) std::erase_if(covers, [&](auto& c) { return c.code == *code; });
  else if (auto code = frontScriptCode(script, "closeCover")) std::erase_if(covers, [&](auto& c) { return c.code == *code; });
  else if (script.starts_with("closeAll(")) covers.clear();
}

// The covers of each page, followed call by call: a web view keeps only its
// most recent calls, and a tag kept in view gives one for each frame. A page
// first met is replayed from the calls its web view still keeps. On the main
// thread, as the web views.
class FrontCoverPages {
 public:
  static FrontCoverPages& shared() {
    static FrontCoverPages* const pages = new FrontCoverPages;
    return *pages;
  }
  const std::vector<FrontCover>& covers(const platform::WebView& webView) { return page(webView).covers; }

 private:
  struct Page {
    std::weak_ptr<const platform::View> view;
    std::vector<FrontCover> covers;
  };
  FrontCoverPages() {
    platform::WebView::addEvaluationListener([this](const platform::WebView& webView, const std::string& script) {
      const auto known = pages_.find(&webView);
      if (known == pages_.end() || known->second.view.expired()) page(webView);  // replays this call too
      else frontReplay(known->second.covers, script);
    });
  }
  Page& page(const platform::WebView& webView) {
    auto known = pages_.find(&webView);
    if (known != pages_.end() && !known->second.view.expired()) return known->second;
    std::erase_if(pages_, [](const auto& entry) { return entry.second.view.expired(); });
    Page fresh{webView.weak_from_this(), {}};
    for (const auto& script : webView.evaluatedScripts()) frontReplay(fresh.covers, script);
    return pages_.insert_or_assign(&webView, std::move(fresh)).first->second;
  }
  std::map<const platform::WebView*, Page> pages_;
};

}  // namespace

std::optional<FrontCover> frontCoverOnScreen(platform::Window& window) {
  auto* view = frontCoverView(window);
  if (!view || !view->webView()) return std::nullopt;
  const auto& covers = FrontCoverPages::shared().covers(*view->webView());
  if (covers.empty()) return std::nullopt;
  return covers.back();
}

std::string frontCoverLine(platform::Window& window) {
  const auto cover = frontCoverOnScreen(window);
  if (!cover) return {};
  std::string line = "cover " + cover->code + (cover->parked ? " parked" : " on the tag");
  if (cover->holds == FrontCover::Holds::loader) line += " (loading)";
  else if (cover->holds == FrontCover::Holds::errorCover) line += ": \"" + cover->message + "\"";
  return line + "\n";
}

std::shared_ptr<platform::FrameSource> frontCameraSource(std::vector<std::filesystem::path> pictures, std::string& error) {
  if (pictures.empty()) {
    error = "the folder holds no picture";
    return nullptr;
  }
  std::vector<platform::Image> images;
  for (const auto& path : pictures) {
    auto image = platform::Image::load(path);
    if (!image) {
      error = path.filename().string() + ": " + image.error();
      return nullptr;
    }
    images.push_back(std::move(*image));
  }
  return std::make_shared<FrontCameraSource>(std::move(images));
}

void addFrontExtraCommands(platform::ScreenConsole& console, std::shared_ptr<platform::Window> window, std::ostream& out,
                           std::string usage) {
  // Follows the cover pages' calls from now on.
  FrontCoverPages::shared();
  console.addCommand("help", [&out, usage = std::move(usage)](platform::ScreenDriver&, std::string_view) {
    out << usage << std::flush;
    return std::string();
  });

  console.addCommand("cover", [window](platform::ScreenDriver&, std::string_view link) {
    if (link.empty()) return std::string("cover takes a link");
    auto* view = frontCoverView(*window);
    const auto cover = frontCoverOnScreen(*window);
    if (!view || !cover) return std::string("no cover on screen");
    if (platform::overlayOver(*view) != nullptr) return std::string("the cover lies under a progress overlay");
    // The page's own message: the touched link and the cover's code.
    if (!view->webView()->postMessage("onCoverInteraction", {{"action", std::string(link)}, {"vxcode", cover->code}}))
      return std::string("the cover page takes no interaction message");
    return std::string();
  });

  console.addCommand("await", [window, &out](platform::ScreenDriver&, std::string_view argument) {
    // The text, then an optional number of seconds as the last word.
    std::string_view text = argument;
    double seconds = 10;
    if (const auto space = argument.find_last_of(" \t"); space != std::string_view::npos) {
      const auto last = argument.substr(space + 1);
      double value = 0;
      auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), value);
      if (ec == std::errc() && end == last.data() + last.size()) {
        // NaN compares false with every bound: refused too.
        if (!(value > 0 && value <= 600)) return std::string("await takes a number of seconds from 0 to 600");
        seconds = value;
        text = argument.substr(0, space);
      }
    }
    if (text.empty()) return std::string("await takes a text the screen should show");
    // The screen is described again at most every 20 ms while work runs.
    auto described = std::chrono::steady_clock::time_point{};
    const auto shows = [&] {
      const auto now = std::chrono::steady_clock::now();
      if (now - described < std::chrono::milliseconds(20)) return false;
      described = now;
      return (platform::describeScreen(*window) + frontCoverLine(*window)).find(text) != std::string::npos;
    };
    const auto bound = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    if (!platform::RunLoop::main().runUntil(shows, bound)) {
      if (platform::RunLoop::main().stopPending()) return std::string();  // the program is ending
      const std::string given = text.size() < argument.size() ? std::string(argument.substr(text.size() + 1)) : "10";
      return "the screen did not show \"" + std::string(text) + "\" within " + given + " s";
    }
    out << "shown: " << text << '\n' << std::flush;
    return std::string();
  });
}

}  // namespace halvane
