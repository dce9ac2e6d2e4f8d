// scan-road: films tag pictures through a scanning view whose mono-tag
// machine is resolved by the services library's scan service, and prints the
// road of every tag: the scan delegate's calls, the cover outcome, the
// scripts the cover page is given and the tag's scan history row.
//
// The tags are resolved for whoever the home has signed in (nobody
// included): when that cannot be decided (the settings or the keychain
// cannot be read, another program holding it), the tool fails with one line
// before anything is filmed, rather than scan as nobody. The tool ends once
// its pictures are filmed and the answers for the tags they show are in.

#include "ombrix/MonoTagStateMachine.h"
#include "ombrix/VextraView.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/media/Capture.h"
#include "services/common/Plexa.h"
#include "services/common/User.h"
#include "services/scan/HistoryService.h"
#include "services/scan/Scan.h"
#include "services/scan/ScanService.h"
#include "tools/CommandLine.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "usage: scan-road --base URL [--tenant TENANT] [--frames N] PICTURE...\n"
    "Films each picture N times (default 3, from 2 to 1000) through a scanning view with the\n"
    "mono-tag machine, resolved by the scan service of the platform at URL (a \"%@\" in it takes\n"
    "the tenant).\n"
    "Prints per tag its code, each scan delegate call (thing, fromCache), the cover outcome\n"
    "(\"cover\" with the template and design digests, a fallback design, or \"no cover\"), the\n"
    "scripts the cover page is given and the history row with the picture's path.\n";

struct Arguments {
  std::string base;
  std::optional<std::string> tenant;
  std::size_t frames = 3;
  std::vector<std::filesystem::path> pictures;
};

std::expected<Arguments, std::string> parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool takesValue = arg == "--base" || arg == "--tenant" || arg == "--frames";
    if (takesValue && i + 1 >= argc) return std::unexpected(std::string(arg) + " needs a value");
    if (arg == "--base") {
      a.base = argv[++i];
    } else if (arg == "--tenant") {
      a.tenant = argv[++i];
    } else if (arg == "--frames") {
      const std::string_view value = argv[++i];
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), a.frames);
      if (ec != std::errc() || end != value.data() + value.size() || a.frames < 2 || a.frames > 1000)
        return std::unexpected("--frames takes a number from 2 to 1000");
    } else if (arg.starts_with("-")) {
      return std::unexpected("unknown option " + std::string(arg));
    } else {
      a.pictures.emplace_back(arg);
    }
  }
  if (a.base.empty()) return std::unexpected("--base is needed");
  if (!a.base.starts_with("http://") && !a.base.starts_with("https://"))
    return std::unexpected("--base takes an http or https address");
  if (a.pictures.empty()) return std::unexpected("no picture given");
  return a;
}

std::string text(const std::optional<std::string>& value) { return value.value_or("none"); }

// The pictures as the camera films them. A replay source hands out its next
// frame only once the scanner is done with the one before (a tag it shows
// has then been given to the machine, and its resolution asked for), so the
// pictures are all filmed when the source has been asked past its last one.
class Filming final : public platform::FrameSource {
 public:
  explicit Filming(std::shared_ptr<platform::FrameSource> pictures) : pictures_(std::move(pictures)) {}

  std::optional<platform::SampleBuffer> nextSample() override {
    auto sample = pictures_->nextSample();
    lastAsked_ = std::chrono::steady_clock::now().time_since_epoch().count();
    if (!sample) done_ = true;
    return sample;
  }
  std::chrono::nanoseconds frameInterval() const override { return pictures_->frameInterval(); }

  bool done() const { return done_; }
  // How long since the camera last asked for a frame (since it was made,
  // before the first).
  std::chrono::steady_clock::duration sinceLastFrame() const {
    return std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(lastAsked_.load());
  }

 private:
  std::shared_ptr<platform::FrameSource> pictures_;
  std::atomic<bool> done_ = false;
  std::atomic<std::chrono::steady_clock::rep> lastAsked_ = std::chrono::steady_clock::now().time_since_epoch().count();
};

// Everything the road reports, per code, in the order it came.
class Road final : public plexa::ScanServiceDelegate, public ombrix::CoverResolver {
 public:
  explicit Road(std::shared_ptr<plexa::ScanService> scans) : scans_(std::move(scans)) {}

  void scanServiceDidScan(plexa::ScanService&, std::shared_ptr<plexa::Scan> scan) override {
    std::lock_guard lock(mutex_);
    const auto& code = scan->quorb().vxcode();
    auto& lines = lines_[code];
    lines.push_back("delegate: thing " + (scan->thing() ? scan->thing()->id() : std::string("none")) + " fromCache " +
                    (scan->fromCache() ? "true" : "false"));
    if (!scan->fromCache()) answered_.insert(code);
    digests_[code] = "template " + text(scan->coverTemplateMd5()) + " design " + text(scan->coverDesignMd5());
  }

  void resolve(std::shared_ptr<const ombrix::Quorb> quorb, Completion completion) override {
    const auto code = quorb->vxcode();
    {
      std::lock_guard lock(mutex_);
      if (lines_.find(code) == lines_.end()) order_.push_back(code);
      lines_[code].push_back("resolve");
      ++unanswered_;
    }
    auto first = std::make_shared<std::atomic<bool>>(true);
    scans_->resolve(quorb, [this, code, completion, first](std::shared_ptr<const ombrix::Cover> cover) {
      {
        std::lock_guard lock(mutex_);
        lines_[code].push_back(outcome(cover));
        ++covers_[code];
        if (first->exchange(false)) --unanswered_;
      }
      if (completion) completion(cover);
    });
  }

  // Every resolution asked for has its outcome, and every resolved code its
  // fresh answer: none seen settles at once.
  bool settled() {
    std::lock_guard lock(mutex_);
    for (const auto& code : order_) {
      if (!answered_.contains(code) || covers_[code] == 0) return false;
    }
    return unanswered_ == 0;
  }

  std::vector<std::string> codes() {
    std::lock_guard lock(mutex_);
    return order_;
  }
  std::vector<std::string> lines(const std::string& code) {
    std::lock_guard lock(mutex_);
    auto lines = lines_[code];
    for (auto& line : lines) {
      if (line == kCoverLine) line += " " + digests_[code];
    }
    if (covers_[code] == 0) lines.push_back("no cover");
    return lines;
  }

 private:
  std::string outcome(const std::shared_ptr<const ombrix::Cover>& cover) {
    if (!cover) return "no cover";
    for (const char* design : {"design-error", "design-error-no-connection", "design-error-quorb-not-recognize"}) {
      const auto path = platform::Bundle::main()->pathForResource(design, "json");
      if (!path) continue;
      std::ifstream file(*path, std::ios::binary);
      const std::string shipped((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (shipped == cover->jsonDesign()) return std::string("fallback ") + design;
    }
    return kCoverLine;
  }

  // A cover built from the stored scan can come before the delegate hears of
  // that scan (they arrive on different queues), so the digests of the scan
  // the delegate heard of last are filled in when the lines are printed.
  static constexpr const char* kCoverLine = "cover";

  std::shared_ptr<plexa::ScanService> scans_;
  std::mutex mutex_;
  std::vector<std::string> order_;
  std::map<std::string, std::vector<std::string>> lines_;
  std::map<std::string, std::string> digests_;
  std::set<std::string> answered_;
  std::map<std::string, int> covers_;
  int unanswered_ = 0;  // resolutions with no outcome yet
};

}  // namespace

static int run(int argc, char** argv) {
  if (tools::printedHelp(argc, argv, kUsage)) return 0;
  const auto arguments = parse(argc, argv);
  if (!arguments) return tools::badUsage("scan-road", arguments.error());

  std::shared_ptr<platform::FrameSource> pictures;
  if (arguments->pictures.size() == 1) {
    auto source = platform::ImageFileSource::load(arguments->pictures[0], arguments->frames, 0);
    if (!source) return std::fprintf(stderr, "scan-road: %s\n", source.error().c_str()), 1;
    pictures = *source;
  } else {
    // Each picture is filmed the given number of times, in order.
    std::vector<std::filesystem::path> filmed;
    for (const auto& picture : arguments->pictures) filmed.insert(filmed.end(), arguments->frames, picture);
    auto source = platform::SequenceSource::load(filmed, 0);
    if (!source) return std::fprintf(stderr, "scan-road: %s\n", source.error().c_str()), 1;
    pictures = *source;
  }

  // Who the tags are resolved for is decided before anything is filmed, the
  // ends of sessions it makes told as the app tells them; the event
  // collector, which replays the stored events, starts only then.
  plexa::Plexa::configure(arguments->tenant, arguments->base);
  if (const auto decided = plexa::User::decided(); !decided) {
    std::fprintf(stderr, "scan-road: %s\n", decided.error().c_str());
    return 1;
  }
  plexa::Plexa::initialize(arguments->tenant, arguments->base);

  auto filming = std::make_shared<Filming>(pictures);
  using platform::CaptureDevice;
  CaptureDevice::setDevices({std::make_shared<CaptureDevice>(platform::CaptureDevicePosition::back,
                                                             platform::CaptureDeviceType::builtInWideAngleCamera, filming)});
  CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::authorized);
  auto scans = plexa::Plexa::scanService();
  auto road = std::make_shared<Road>(scans);
  scans->setDelegate(road);

  auto& loop = platform::RunLoop::main();
  auto view = ombrix::VextraView::create({0, 0, 375, 812});
  auto machine = ombrix::MonoTagStateMachine::create(road);
  machine->setVibrationEnabled(false);
  view->setStateMachine(machine);
  if (auto loader = platform::Bundle::main()->pathForResource("loader", "html", "cover")) {
    std::ifstream file(*loader, std::ios::binary);
    view->set(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
  }
  // Every picture is filmed, however long that takes while frames keep
  // coming; a camera that fails, or asks for no frame for 30 s, films no more.
  const auto capture = view->scannerView()->captureView();
  loop.runUntil(
      [&] {
        const auto status = capture->status();
        return filming->done() || status == ombrix::CaptureView::Status::error ||
               status == ombrix::CaptureView::Status::notAuthorized || filming->sinceLastFrame() > std::chrono::seconds(30);
      },
      std::chrono::hours(24));
  // Every tag's road runs to its end; a cover that never comes shows as
  // "no cover" after the wait. With no tag seen there is nothing to wait for.
  loop.runUntil([&] { return road->settled(); }, std::chrono::seconds(30));
  // A second cover of a changed answer comes shortly after the first.
  if (!road->codes().empty()) loop.runFor(std::chrono::milliseconds(500));
  view->scannerView()->captureView()->stopRunning();
  loop.runUntil([&] { return view->scannerView()->captureView()->state() == ombrix::CaptureView::State::stopped; },
                std::chrono::seconds(10));
  // Whatever the wait gave, no frame is handled once main returns: one that
  // reached the services while the exit destroys them would read freed memory.
  platform::CaptureSession::endAll();

  for (const auto& script : view->coverView()->webView()->configuration().userContentController->userScripts()) {
    std::printf("user-script: %s\n", script.source.c_str());
  }
  const auto& scripts = view->coverView()->webView()->evaluatedScripts();
  auto history = plexa::Plexa::historyService();
  for (const auto& code : road->codes()) {
    std::printf("code %s\n", code.c_str());
    for (const auto& line : road->lines(code)) std::printf("  %s\n", line.c_str());
    for (const auto& script : scripts) {
      if (script.find(code) != std::string::npos) std::printf("  script: %s\n", script.c_str());
    }
    if (auto stored = history ? history->scan(code) : nullptr) {
      const auto picture = stored->localQuorbImageURL();
      std::printf("  history: event %s date %lld picture %s%s\n", text(stored->eventId()).c_str(),
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(stored->date().time_since_epoch()).count()),
                  picture ? picture->string().c_str() : "none",
                  picture && std::filesystem::exists(*picture) ? "" : " (missing)");
    } else {
      std::printf("  history: none\n");
    }
  }
  std::fflush(stdout);
  if (road->codes().empty()) {
    std::fputs("scan-road: no tag was seen in the pictures\n", stderr);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  const int status = run(argc, argv);
  // The ends of sessions this run told the identity server are answered
  // before the program ends, or they would go unsent.
  platform::RunLoop::main().runUntil([] { return !plexa::Plexa::endedSessionNoticesPending(); }, std::chrono::seconds(90));
  return tools::finished("scan-road", status);
}
