// cover-trace: replays a scripted frame sequence through a composite
// scanning view on a manual clock and prints what happens: the state
// notices, the cover resolutions and every script text the cover view
// evaluates in the cover page.
//
// Frames file, one frame a line: the time in milliseconds from the start,
// then the frame's tags as codes, each optionally followed by "@" and nine
// comma-separated homography numbers. "#" starts a comment.
//
//   0
//   33 4ABCDEFGH@0.2,0,0.5,0,0.2,0.5,0,0,1
//   66

#include "ombrix/Cover.h"
#include "ombrix/MonoTagStateMachine.h"
#include "ombrix/MultiTagStateMachine.h"
#include "ombrix/SplashStateMachine.h"
#include "ombrix/VextraView.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BoundedJSON.h"
#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"
#include "tools/CommandLine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ombrix;

struct Options {
  std::string machine = "mono";
  std::string resolver = "cover";  // cover, nothing or later:<ms>
  std::string coverFile;
  std::string loaderFile;
  std::string framesFile;
};

struct ScriptedFrame {
  std::int64_t time = 0;
  TagList tags;
  std::string text;
};

// The replay's clock: a fixed start keeps the output the same from run to
// run. After the last frame it moves on an hour for the answers still due,
// so a frame's time, or a resolution's delay, is at most what the clock can
// still reach from the start less that hour.
constexpr platform::Clock::TimePoint kStart{std::chrono::seconds(1'800'000'000)};
constexpr std::chrono::hours kAfterTheLastFrame{1};
constexpr std::int64_t kLatestMilliseconds =
    std::chrono::floor<std::chrono::milliseconds>(platform::Clock::TimePoint::max() - kStart - kAfterTheLastFrame).count();

constexpr std::string_view kUsage =
    "usage: cover-trace [--machine mono|multi|splash] [--resolver cover|nothing|later:MS]\n"
    "                   [--cover COVER.json] [--loader LOADER.html] FRAMES\n"
    "Replays the frames file through a scanning view on a manual clock and prints the state\n"
    "notices, the cover resolutions and the scripts the cover page is given. FRAMES has one\n"
    "frame a line: the time in milliseconds, then the frame's tag codes, each optionally\n"
    "followed by \"@\" and nine comma-separated homography numbers; \"#\" starts a comment.\n"
    "Times and the resolver's delay MS run from 0 to the end of the replay's clock, which starts\n"
    "in 2027 and ends in 2262 (about 7.4e12 ms).\n";

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "cover-trace: " << message << "\n";
  std::exit(1);
}

[[noreturn]] void badUsage(const std::string& problem) { std::exit(tools::badUsage("cover-trace", problem)); }

// A text file the tool reads: a regular file no longer than a cover file may
// be (ombrix::kMaxCoverFileBytes, 16 MiB) holding UTF-8 text without control
// characters other than tabs and line ends, so that nothing read is echoed
// raw to the terminal.
std::string readFile(const std::string& path) {
  auto content = platform::readRegularFile(path, ombrix::kMaxCoverFileBytes);
  if (!content) fail(content.error());
  const bool text = platform::isValidUtf8(*content) && std::ranges::none_of(*content, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
  });
  if (!text) fail(path + ": not a text file");
  return std::move(*content);
}

bool parseNumber(std::string_view text, auto& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::shared_ptr<Quorb> parseTag(const std::string& word, std::size_t line) {
  auto at = word.find('@');
  std::vector<double> homography = {0.2, 0, 0.5, 0, 0.2, 0.5, 0, 0, 1};
  if (at != std::string::npos) {
    homography.clear();
    std::istringstream numbers(word.substr(at + 1));
    std::string number;
    while (std::getline(numbers, number, ',')) {
      double value;
      if (!parseNumber(number, value)) fail("line " + std::to_string(line) + ": bad number '" + number + "'");
      homography.push_back(value);
    }
    if (homography.size() != 9) fail("line " + std::to_string(line) + ": a homography has nine numbers");
  }
  auto code = word.substr(0, at);
  if (code.empty()) fail("line " + std::to_string(line) + ": a tag needs a code");
  return std::make_shared<Quorb>(0, code, homography, homography);
}

std::vector<ScriptedFrame> readFrames(const std::string& path) {
  std::istringstream in(readFile(path));
  std::vector<ScriptedFrame> frames;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    ScriptedFrame frame;
    if (!parseNumber(word, frame.time) || frame.time < 0) fail("line " + std::to_string(number) + ": bad time '" + word + "'");
    if (frame.time > kLatestMilliseconds)
      fail("line " + std::to_string(number) + ": time '" + word + "' is past the end of the replay's clock");
    if (!frames.empty() && frame.time < frames.back().time) fail("line " + std::to_string(number) + ": time goes back");
    while (words >> word) {
      frame.tags.push_back(parseTag(word, number));
      frame.text += (frame.text.empty() ? "" : " ") + word.substr(0, word.find('@'));
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Answers every resolution with the cover, with nothing, or with the cover
// once the replay reaches a delay after the request; says what it does.
class TraceResolver final : public CoverResolver {
 public:
  TraceResolver(std::string mode, std::shared_ptr<const Cover> cover) : cover_(std::move(cover)) {
    if (mode == "nothing") {
      cover_ = nullptr;
    } else if (mode.starts_with("later:")) {
      if (!parseNumber(std::string_view(mode).substr(6), delay_) || delay_ < 0) badUsage("bad resolver delay in " + mode);
      if (delay_ > kLatestMilliseconds) badUsage("resolver delay in " + mode + " is past the end of the replay's clock");
    } else if (mode != "cover") {
      badUsage("unknown resolver " + mode + " (cover, nothing or later:MS)");
    }
  }

  void resolve(std::shared_ptr<const Quorb> quorb, Completion completion) override {
    std::cout << "resolve: " << quorb->vxcode() << "\n";
    if (delay_ < 0) {
      answer(quorb->vxcode(), completion);
      return;
    }
    std::lock_guard lock(mutex_);
    pending_.push_back({currentTimeMillis() + delay_, quorb->vxcode(), std::move(completion)});
  }

  // Gives the answers that are due, oldest request first.
  void answerDue() {
    std::vector<Pending> due;
    {
      std::lock_guard lock(mutex_);
      auto now = currentTimeMillis();
      auto late = std::ranges::partition(pending_, [now](const Pending& p) { return p.time > now; });
      due.assign(std::make_move_iterator(late.begin()), std::make_move_iterator(late.end()));
      pending_.erase(late.begin(), late.end());
    }
    std::ranges::stable_sort(due, {}, &Pending::time);
    for (auto& p : due) answer(p.code, p.completion);
  }

 private:
  struct Pending {
    std::int64_t time;
    std::string code;
    Completion completion;
  };

  void answer(const std::string& code, const Completion& completion) const {
    std::cout << "answer: " << code << (cover_ ? " cover" : " nothing") << "\n";
    completion(cover_);
  }

  std::shared_ptr<const Cover> cover_;
  std::int64_t delay_ = -1;
  std::mutex mutex_;
  std::vector<Pending> pending_;
};

std::shared_ptr<const Cover> readCover(const std::string& path) {
  if (path.empty()) {
    return std::make_shared<const Cover>("<a href=\"halvane://open\">Open</a>", "{}", "{}", "{}");
  }
  const auto json = platform::parseBoundedJSON(readFile(path));
  if (!json && json.error() == platform::JSONRefusal::tooDeep)
    fail(path + ": nested deeper than " + std::to_string(platform::kMaxStoredJSONDepth) + " levels");
  if (!json) fail(path + ": not JSON");
  try {
    return std::make_shared<const Cover>(json->at("templateHTML").get<std::string>(), json->at("jsonDesign").get<std::string>(),
                                         json->at("jsonBindings").get<std::string>(), json->at("jsonSources").get<std::string>());
  } catch (const nlohmann::json::exception& error) {
    fail(path + ": " + error.what());
  }
}

std::shared_ptr<StateMachine> makeMachine(const std::string& kind, std::shared_ptr<CoverResolver> resolver) {
  auto notice = [](State current, State next) {
    std::cout << "notice: new=" << stateName(next) << " current=" << stateName(current) << "\n";
  };
  if (kind == "mono") return MonoTagStateMachine::create(resolver, notice);
  if (kind == "multi") return MultiTagStateMachine::create(resolver, notice);
  if (kind == "splash") return SplashStateMachine::create(resolver, notice);
  badUsage("unknown machine " + kind + " (mono, multi or splash)");
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) badUsage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--machine") options.machine = value();
    else if (arg == "--resolver") options.resolver = value();
    else if (arg == "--cover") options.coverFile = value();
    else if (arg == "--loader") options.loaderFile = value();
    else if (arg.starts_with("-")) badUsage("unknown option " + arg);
    else if (options.framesFile.empty()) options.framesFile = arg;
    else badUsage("one frames file at a time");
  }
  if (options.framesFile.empty()) badUsage("no frames file given");
  if (options.machine != "mono" && options.machine != "multi" && options.machine != "splash")
    badUsage("unknown machine " + options.machine + " (mono, multi or splash)");
  return options;
}

}  // namespace

static int run(int argc, char** argv) {
  if (tools::printedHelp(argc, argv, kUsage)) return 0;
  auto options = parseOptions(argc, argv);
  auto resolver = std::make_shared<TraceResolver>(options.resolver, readCover(options.coverFile));
  auto frames = readFrames(options.framesFile);
  auto machine = makeMachine(options.machine, resolver);

  auto clock = std::make_shared<platform::ManualClock>(kStart);
  platform::Clock::setCurrent(clock);
  auto& loop = platform::RunLoop::main();

  auto view = VextraView::create({0, 0, 375, 812});
  auto webView = view->coverView()->webView();
  std::size_t printed = 0;
  auto flush = [&] {
    loop.runUntilIdle();
    // The web view keeps its most recent scripts: the first kept is number
    // `first` of all it was given.
    const auto& scripts = webView->evaluatedScripts();
    const std::size_t first = webView->evaluatedScriptCount() - scripts.size();
    for (printed = std::max(printed, first); printed < webView->evaluatedScriptCount(); ++printed)
      std::cout << "script: " << scripts[printed - first] << "\n";
  };

  for (const auto& script : webView->configuration().userContentController->userScripts()) {
    std::cout << "user-script: " << script.source << "\n";
  }
  view->setStateMachine(machine);
  std::string loader;
  if (!options.loaderFile.empty()) {
    loader = readFile(options.loaderFile);
  } else if (auto path = platform::Bundle::main()->pathForResource("loader", "html", "cover")) {
    loader = readFile(path->string());
  }
  view->set(loader);
  flush();
  std::cout << "page: " << (view->coverView()->isReady() ? "ready" : "not ready") << "\n";

  for (std::size_t i = 0; i < frames.size(); ++i) {
    const auto& frame = frames[i];
    clock->set(kStart + std::chrono::milliseconds(frame.time));
    resolver->answerDue();
    flush();
    std::cout << "frame " << i << " at " << frame.time << " ms: " << (frame.text.empty() ? "no tag" : frame.text) << "\n";
    view->scannerView(*view->scannerView(), frame.tags);
    flush();
  }
  // Answers still due come after the last frame.
  clock->advance(kAfterTheLastFrame);
  resolver->answerDue();
  flush();
  std::cout << "end: " << stateName(machine->currentState()) << "\n";
  std::cout.flush();
  return std::cout ? 0 : 1;
}

int main(int argc, char** argv) { return tools::finished("cover-trace", run(argc, argv)); }
