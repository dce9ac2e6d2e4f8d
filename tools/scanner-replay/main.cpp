// scanner-replay: runs a scanner view on recorded pictures, as the camera
// would film them, and prints what the view hands its delegate per frame.

#include "ombrix/ScannerView.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/Capture.h"
#include "platform/media/PixelBuffer.h"
#include "platform/ui/Application.h"
#include "tools/CommandLine.h"

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Replays picture files through a scanner view as if a camera filmed them, and prints what the
// view tells its delegate for each frame. The arguments are parsed into Arguments, and the
// pictures become a frame source wrapped in a GatedSource. That source is installed as the front
// camera and, unless mirroring, as the back one. run creates the view with a Printer delegate, may
// switch to the front camera, then opens the gate and spins the main run loop until Printer has
// counted the expected frames. Capture is stopped and every session ended before run returns.
constexpr std::string_view kUsage =
    "usage: scanner-replay [--view WxH] [--orientation portrait|upside-down|landscape-right|landscape-left]\n"
    "                      [--mirror] [--frames N] [--row-padding BYTES] PICTURE...\n"
    "One picture is filmed N times (default 1, at most 1000); several are filmed once each, in\n"
    "order. --row-padding adds 0 to 4096 bytes to each row of the camera's planes. --view is\n"
    "the view's size in points (default 375x812), each side above 0 and at most 10000.\n"
    "--mirror films them with the front camera. Prints per frame \"frame N: K tag(s)\" and per\n"
    "tag its code, homography and homographyInView (row-major).\n";

// Far above any screen's side in points.
constexpr double kMaxViewSide = 10000;
// Each frame is scanned in turn: a thousand take about a minute.
constexpr std::size_t kMaxFrames = 1000;

// Accepts only text that is a number from start to end: "12x" and "" give nullopt, and for an
// unsigned T a leading minus fails too, so "--frames -1" is rejected here.
template <typename T>
std::optional<T> number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Arguments {
  double viewWidth = 375, viewHeight = 812;
  platform::InterfaceOrientation orientation = platform::InterfaceOrientation::portrait;
  bool mirror = false;
  std::size_t frames = 1;
  int rowPadding = 0;
  std::vector<std::filesystem::path> pictures;
};

// The arguments, or why they are wrong.
std::expected<Arguments, std::string> parse(int argc, char** argv) {
  static const std::map<std::string_view, platform::InterfaceOrientation> orientations = {
      {"portrait", platform::InterfaceOrientation::portrait},
      {"upside-down", platform::InterfaceOrientation::portraitUpsideDown},
      {"landscape-right", platform::InterfaceOrientation::landscapeRight},
      {"landscape-left", platform::InterfaceOrientation::landscapeLeft}};
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The next argument is read ahead for every option, but the index moves past it only for
    // options that take a value, so "--mirror pic.png" keeps pic.png as a picture.
    const bool hasValue = i + 1 < argc;
    const std::string_view value = hasValue ? argv[i + 1] : "";
    const bool takesValue = arg == "--view" || arg == "--orientation" || arg == "--frames" || arg == "--row-padding";
    if (takesValue && !hasValue) return std::unexpected(std::string(arg) + " needs a value");
    if (arg == "--mirror") {
      a.mirror = true;
    } else if (arg == "--view") {
      // For "375x812", x is 3, so w parses "375" and h parses "812". With no 'x', w gets the whole
      // text and h stays empty, so the size is rejected.
      const auto x = value.find('x');
      auto w = number<double>(value.substr(0, x)), h = x == value.npos ? std::nullopt : number<double>(value.substr(x + 1));
      // A NaN fails both comparisons and an "inf" exceeds kMaxViewSide, so neither can pass
      // although from_chars accepts both.
      const auto inRange = [](std::optional<double> side) { return side && *side > 0 && *side <= kMaxViewSide; };
      if (!inRange(w) || !inRange(h))
        return std::unexpected("bad view size " + std::string(value) + " (WxH, each above 0 and at most 10000 points)");
      a.viewWidth = *w;
      a.viewHeight = *h;
    } else if (arg == "--orientation") {
      auto found = orientations.find(value);
      if (found == orientations.end()) return std::unexpected("unknown orientation " + std::string(value));
      a.orientation = found->second;
    } else if (arg == "--frames") {
      auto n = number<std::size_t>(value);
      if (!n || *n == 0 || *n > kMaxFrames)
        return std::unexpected("bad frame count " + std::string(value) + " (1 to " + std::to_string(kMaxFrames) + ")");
      a.frames = *n;
    } else if (arg == "--row-padding") {
      auto n = number<int>(value);
      // The bound comes from PixelBuffer, so the usage text's 4096 holds only as long as that
      // constant does.
      if (!n || *n < 0 || *n > platform::PixelBuffer::kMaxRowPadding)
        return std::unexpected("bad row padding " + std::string(value) + " (0 to " +
                               std::to_string(platform::PixelBuffer::kMaxRowPadding) + " bytes)");
      a.rowPadding = *n;
    } else if (!arg.starts_with("-")) {
      a.pictures.emplace_back(arg);
    } else {
      return std::unexpected("unknown option " + std::string(arg));
    }
    // Skips the value consumed above, whichever branch used it.
    if (takesValue) ++i;
  }
  if (a.pictures.empty()) return std::unexpected(std::string("no picture given"));
  return a;
}

// Holds the camera's first frame back until the camera in use is settled.
class GatedSource final : public platform::FrameSource {
 public:
  explicit GatedSource(std::shared_ptr<platform::FrameSource> inner) : inner_(std::move(inner)) {}
  // Blocks whichever thread asks for a frame until open() has run. The predicate makes an open()
  // that came before the wait, or a spurious wake, harmless, and every later call passes at once.
  std::optional<platform::SampleBuffer> nextSample() override {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
    // Unlocked before the inner call, so a slow frame never holds the mutex that open() needs.
    lock.unlock();
    return inner_->nextSample();
  }
  // Must be called on every path after devices are set, or the camera's first request waits
  // forever. The failure path at the front-camera switch opens the gate before ending the sessions
  // for the same reason.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::shared_ptr<platform::FrameSource> inner_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

void printMatrix(const char* name, const std::vector<double>& m) {
  std::printf("  %s", name);
  // %.9g gives nine significant digits per entry, printed in the order the vector holds them.
  for (double v : m) std::printf(" %.9g", v);
  std::printf("\n");
}

// frames is atomic because the run loop's predicate reads it while delegate calls update it.
class Printer final : public ombrix::ScannerViewDelegate {
 public:
  void scannerView(ombrix::ScannerView&, const ombrix::TagList& tags) override {
    // The number printed is the count before the increment, so frames are numbered from 0. A
    // scanner error also counts as a frame, while a capture error does not, which leaves run short
    // and waiting for its timeout.
    std::printf("frame %zu: %zu tag(s)\n", frames.load(), tags.size());
    for (const auto& tag : tags) {
      // Every tag is taken to be a Quorb; any other kind would throw std::bad_cast.
      const auto& quorb = dynamic_cast<const ombrix::Quorb&>(*tag);
      std::printf("  code %s\n", quorb.vxcode().c_str());
      printMatrix("homography", quorb.homography());
      printMatrix("homographyInView", quorb.homographyInView());
    }
    std::fflush(stdout);
    ++frames;
  }
  void scannerView(ombrix::ScannerView&, ombrix::ScannerError) override {
    std::printf("frame %zu: error unknown\n", frames.load());
    ++frames;
  }
  void scannerView(ombrix::ScannerView&, ombrix::CaptureError) override { std::printf("capture error: noDevice\n"); }
  std::atomic<std::size_t> frames{0};
};

}  // namespace

static int run(int argc, char** argv) {
  if (tools::printedHelp(argc, argv, kUsage)) return 0;
  const auto arguments = parse(argc, argv);
  if (!arguments) return tools::badUsage("scanner-replay", arguments.error());
  std::shared_ptr<platform::FrameSource> pictures;
  // With several pictures, --frames is ignored and the source's own size counts: three pictures
  // with --frames 5 expect 3 frames.
  std::size_t expected = arguments->frames;
  if (arguments->pictures.size() == 1) {
    auto source = platform::ImageFileSource::load(arguments->pictures[0], arguments->frames, arguments->rowPadding);
    if (!source) return std::fprintf(stderr, "scanner-replay: %s\n", source.error().c_str()), 1;
    pictures = *source;
  } else {
    auto source = platform::SequenceSource::load(arguments->pictures, arguments->rowPadding);
    if (!source) return std::fprintf(stderr, "scanner-replay: %s\n", source.error().c_str()), 1;
    expected = (*source)->size();
    pictures = *source;
  }

  // The back camera films nothing when the front camera is to be used: the
  // view only mirrors after a switch to it.
  auto gate = std::make_shared<GatedSource>(pictures);
  // Returns no sample for any index, so a back camera built on it films nothing.
  auto nothing = std::make_shared<platform::SyntheticSource>([](std::size_t) { return std::nullopt; });
  using platform::CaptureDevice;
  auto back = std::make_shared<CaptureDevice>(platform::CaptureDevicePosition::back, platform::CaptureDeviceType::builtInWideAngleCamera,
                                              arguments->mirror ? std::shared_ptr<platform::FrameSource>(nothing) : gate);
  auto front = std::make_shared<CaptureDevice>(platform::CaptureDevicePosition::front,
                                               platform::CaptureDeviceType::builtInWideAngleCamera, gate);
  CaptureDevice::setDevices({back, front});
  CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::authorized);
  platform::Application::setStatusBarOrientation(arguments->orientation);

  auto& loop = platform::RunLoop::main();
  auto printer = std::make_shared<Printer>();
  auto view = ombrix::ScannerView::create({0, 0, arguments->viewWidth, arguments->viewHeight});
  view->setDelegate(printer);
  view->layoutIfNeeded();
  if (arguments->mirror) {
    bool switched = false;
    // The callback only says the switch ended. Mirroring is checked afterwards, so a timeout and a
    // switch that left the view unmirrored both fail the same way.
    view->captureView()->switchCameraPosition([&](platform::CaptureDevicePosition) { switched = true; });
    loop.runUntil([&] { return switched; }, std::chrono::seconds(30));
    if (!view->captureView()->isMirroring()) {
      gate->open();
      platform::CaptureSession::endAll();
      return std::fprintf(stderr, "scanner-replay: could not switch to the front camera\n"), 1;
    }
  }
  gate->open();
  // Five minutes leave room for the kMaxFrames limit at about a minute per thousand frames. done
  // is false if the count never reached expected.
  const bool done = loop.runUntil([&] { return printer->frames.load() >= expected; }, std::chrono::minutes(5));
  view->captureView()->stopRunning();
  // Waits up to 10 s for the capture view to stop before the sessions are ended.
  loop.runUntil([&] { return view->captureView()->state() == ombrix::CaptureView::State::stopped; }, std::chrono::seconds(10));
  // Whatever the wait gave, no frame is handled once main returns.
  platform::CaptureSession::endAll();
  // For example, a capture error after two of three frames prints "only 2 of 3 frames arrived" and
  // exits with 1.
  if (!done) return std::fprintf(stderr, "scanner-replay: only %zu of %zu frames arrived\n", printer->frames.load(), expected), 1;
  return 0;
}

// run's status, including 0 after printed help, is passed to tools::finished.
int main(int argc, char** argv) { return tools::finished("scanner-replay", run(argc, argv)); }
