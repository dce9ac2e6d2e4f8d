#include "Halvane/Front.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <memory>
#include <future>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "Halvane/AppDelegate.h"
#include "Halvane/FrontExtras.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URL.h"
#include "platform/media/Capture.h"
#include "platform/media/FrameSource.h"
#include "platform/ui/Journal.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/ScreenConsole.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/ScreenDriver.h"
#include "platform/ui/Window.h"
#include "services/common/Plexa.h"
#include "storyboards/AppStoryboards.h"

namespace halvane {

namespace {

// An unset path or token leaves that part of the platform as it is. Links are the arguments with a
// scheme; all the other bare arguments go to arguments.
struct FrontOptions {
  std::optional<std::filesystem::path> info;
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> camera;
  std::optional<std::filesystem::path> photo;
  std::optional<std::filesystem::path> document;
  std::optional<std::vector<std::uint8_t>> pushToken;
  std::vector<std::string> links;
  std::vector<std::string> arguments;
};

// Two hex digits make one byte, high digit first, in either case. For example, "0aFF" gives {10,
// 255}: 0*16+10 = 10 and 15*16+15 = 255. Odd length or any other character gives nullopt, and ""
// gives an empty vector.
std::optional<std::vector<std::uint8_t>> frontHexBytes(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// The options, or the problem with them; "--help" gives the empty problem.
std::expected<FrontOptions, std::string> frontOptions(int argc, char** argv) {
  FrontOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The empty error is the signal runFront turns into the usage text and exit code 0.
    if (argument == "--help" || argument == "-h") return std::unexpected(std::string());
    const bool takesValue = argument == "--info" || argument == "--home" || argument == "--camera" || argument == "--photo" ||
                            argument == "--document" || argument == "--push-token";
    if (takesValue) {
      // The value-taking option is the last argument, so there is no value to read.
      if (i + 1 >= argc) return std::unexpected(std::string(argument) + " needs a value");
      // The pre-increment consumes the value, so the loop does not parse it again as an option.
      const std::string value = argv[++i];
      if (argument == "--info") options.info = value;
      else if (argument == "--home") options.home = value;
      else if (argument == "--camera") options.camera = value;
      else if (argument == "--photo") options.photo = value;
      else if (argument == "--document") options.document = value;
      else if (auto bytes = frontHexBytes(value)) options.pushToken = std::move(*bytes);
      else return std::unexpected("--push-token takes hexadecimal digits, two a byte: " + value);
    } else if (argument.starts_with("--")) {
      // Only the "--" prefix is rejected; a single-dash word other than -h falls through to the
      // link or argument cases.
      return std::unexpected("unknown option " + std::string(argument));
    } else if (platform::schemeLength(argument) > 0) {
      options.links.emplace_back(argument);
    } else {
      options.arguments.emplace_back(argument);
    }
  }
  return options;
}

// The capture stand-in's back camera films the picture, or the pictures of
// the folder in name order.
std::expected<void, std::string> frontFeedCamera(const std::filesystem::path& path) {
  // Both filesystem checks use the error_code overloads, so a failing check returns false instead
  // of throwing.
  std::shared_ptr<platform::FrameSource> source;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
    // Paths sort element by element as strings, so "p10.jpg" comes before "p2.jpg".
    std::sort(files.begin(), files.end());
    // Filmed in order, then the last picture for as long as the camera runs.
    std::string problem;
    source = frontCameraSource(std::move(files), problem);
    if (!source) return std::unexpected(problem);
  } else if (!std::filesystem::exists(path, error)) {
    return std::unexpected("no such file or folder");
  } else {
    auto picture = platform::ImageFileSource::load(path);
    if (!picture) return std::unexpected(picture.error());
    source = *picture;
  }
  // The device list is replaced with a single back wide-angle camera fed by the source.
  platform::CaptureDevice::setDevices({std::make_shared<platform::CaptureDevice>(
      platform::CaptureDevicePosition::back, platform::CaptureDeviceType::builtInWideAngleCamera, source)});
  // Capture authorization reads as authorized, so no permission answer is waited for.
  platform::CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::authorized);
  return {};
}

// The delegate with the console: after launch it prints the journal so far
// and runs the commands read from the input, one at a time on the main
// queue.
class FrontDelegate final : public AppDelegate {
 public:
  // The streams are held by reference. In runFront they are the caller's streams, which outlive
  // ApplicationMain.
  FrontDelegate(std::istream& in, std::ostream& out, std::optional<std::filesystem::path> photo,
                std::optional<std::filesystem::path> document)
      : in_(in), out_(out), photo_(std::move(photo)), document_(std::move(document)) {}

  bool didFinishLaunchingWithOptions(platform::Application& application, const platform::LaunchOptions& options) override {
    // The base launch runs first, so the window exists before the driver is built on it.
    const bool launched = AppDelegate::didFinishLaunchingWithOptions(application, options);
    for (const auto& line : platform::Journal::lines()) out_ << line << '\n';
    out_ << std::flush;
    // The driver and console are built once per launch, over the window the base launch set.
    driver_ = std::make_unique<platform::ScreenDriver>(window());
    console_ = std::make_unique<platform::ScreenConsole>(*driver_, out_);
    addCommands();
    // The image picker is answered as soon as it is up.
    pickerWatch_ = platform::Journal::addListener([this](const std::string&) {
      platform::DispatchQueue::main().async([this] { answerPicker(); });
    });
    // Commands are read once the launch's own work (its launch links among
    // it) has run: the launch queues that work after this call returns.
    platform::DispatchQueue::main().async([this] {
      // Two main-queue hops put the reader after the work the launch queues. The detached thread
      // uses this, so the delegate must stay alive while it reads.
      platform::DispatchQueue::main().async([this] { std::thread([this] { readCommands(); }).detach(); });
    });
    return launched;
  }

 private:
  void addCommands() {
    console_->addCommand("screen", [this](platform::ScreenDriver& driver, std::string_view) {
      if (!driver.window()->rootViewController())
        out_ << "no root screen\n";
      else
        out_ << platform::describeScreen(*driver.window());
      // The cover on screen, which the describer does not show.
      out_ << frontCoverLine(*driver.window()) << std::flush;
      // The empty string is success; any other text is reported as the command's error.
      return std::string();
    });
    console_->addCommand("open", [this](platform::ScreenDriver&, std::string_view link) {
      if (link.empty()) return std::string("open takes a link");
      // Links reach the delegate's link opening only; a refused link is
      // also an error of the command.
      if (platform::schemeLength(link) == 0) return "open takes a link (scheme:...), not \"" + std::string(link) + "\"";
      // The link goes through the delegate's own open with empty options, so a false answer shows
      // up as this command's error.
      if (!open(platform::Application::shared(), std::string(link), {})) return "link refused: " + std::string(link);
      return std::string();
    });
    // Going to the background first makes the application's enter-foreground path run again.
    console_->addCommand("foreground", [](platform::ScreenDriver&, std::string_view) {
      auto& application = platform::Application::shared();
      application.enterBackground();
      application.enterForeground();
      return std::string();
    });
    console_->addCommand("locale", [](platform::ScreenDriver&, std::string_view language) {
      // The text is rejected when empty or when it has a space or slash: "fr FR" is refused,
      // "fr_FR" is set.
      if (language.empty() || language.find_first_of(" /") != std::string_view::npos)
        return std::string("locale takes a language, like fr or fr_FR");
      platform::Locale::setPreferredLanguages({std::string(language)});
      platform::Locale::setCurrent(std::string(language));
      return std::string();
    });
    // The usage text is passed in so the extra help command can print it.
    addFrontExtraCommands(*console_, window(), out_, frontUsage());
  }

  // The checks act only on the top presented controller, and the document picker is checked first.
  void answerPicker() {
    const auto window = this->window();
    auto* top = window ? window->topPresentedViewController() : nullptr;
    // The document picker answers with the --document file, or cancels.
    if (auto* documents = dynamic_cast<platform::DocumentPickerViewController*>(top);
        documents && lastAnswered_.lock().get() != documents) {
      lastAnswered_ = documents->shared_from_this();
      if (document_)
        documents->pick(*document_);
      else
        documents->cancel();
      return;
    }
    auto* picker = dynamic_cast<platform::ImagePickerController*>(top);
    // lastAnswered_ is weak, so a picker that is gone no longer counts as answered.
    if (!picker || lastAnswered_.lock().get() == picker) return;
    lastAnswered_ = picker->shared_from_this();
    if (photo_)
      picker->pick(*photo_);
    else
      picker->cancel();
  }

  // One line at a time: the next is read once the main queue has run the
  // one before, so that a command's own waiting never runs the next.
  void readCommands() {
    std::string line;
    for (;;) {
      // On end of input, more is false and the console gets "quit" instead of a command.
      const bool more = static_cast<bool>(std::getline(in_, line));
      auto done = std::make_shared<std::promise<bool>>();
      auto result = done->get_future();
      platform::DispatchQueue::main().async([this, more, line, done] {
        // execute's result decides whether reading continues; after quit, it stops.
        const bool goOn = more ? console_->execute(line) : (console_->execute("quit"), false);
        done->set_value(goOn);
      });
      // The reading thread blocks until the main queue has run this line.
      if (!result.get()) return;
    }
  }

  std::istream& in_;
  std::ostream& out_;
  std::optional<std::filesystem::path> photo_;
  std::optional<std::filesystem::path> document_;
  std::unique_ptr<platform::ScreenDriver> driver_;
  std::unique_ptr<platform::ScreenConsole> console_;
  // The id the journal gave for the picker listener.
  std::uint64_t pickerWatch_ = 0;
  // Held weakly so that remembering a picker never keeps it alive.
  std::weak_ptr<platform::ViewController> lastAnswered_;
};

}  // namespace

// The same text serves --help, bad options and the console's help command.
std::string frontUsage() {
  return "usage: halvane [--info FILE] [--home DIR] [--camera PATH] [--photo FILE] [--document FILE] [--push-token HEX] [ARG...]\n"
         "  --info FILE        the application's Info file (a JSON object) in place of the built one\n"
         "  --home DIR         the folder of the application's data (HALVANE_HOME)\n"
         "  --camera PATH      the camera films this picture, or the pictures of this folder\n"
         "  --photo FILE       the picture the image picker answers (without it, the picker cancels)\n"
         "  --document FILE    the file the document picker answers (without it, the picker cancels)\n"
         "  --push-token HEX   the device token push registration answers (without it, registration fails)\n"
         "  ARG                a link (scheme:...) opened after launch, or a launch argument\n"
         "commands, one a line: open URL | tap TITLE-OR-ID | type NAME TEXT | switch NAME on|off |\n"
         "  segment NAME TITLE | back | swipe left|right|ROW | scroll | pick FILE|cancel | foreground |\n"
         "  locale LANG | screen | wait SECONDS | quit\n"
         "  NAME                  a field, switch or segmented control: its id or its label (a field's\n"
         "                        placeholder too); a name with spaces in double quotes: \"Inspector note\"\n"
         "  type NAME TEXT        replaces the field's text with TEXT; type NAME \"\" empties it\n"
         "  help                  these lines\n"
         "  cover LINK            the cover on screen posts LINK as touched in its page\n"
         "  await TEXT [SECONDS]  runs until the screen (and its cover line) shows TEXT\n";
}

// Returns 0 for help and 2 for bad options, an unreadable Info file or unreadable camera pictures;
// otherwise it returns ApplicationMain's result.
int runFront(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err) {
  auto options = frontOptions(argc, argv);
  if (!options) {
    if (options.error().empty()) {
      out << frontUsage();
      return 0;
    }
    err << "halvane: " << options.error() << '\n' << frontUsage();
    return 2;
  }
  // The variable is overwritten before the storyboards, the journal or the Sandbox::home call in
  // the banner run.
  if (options->home) ::setenv("HALVANE_HOME", options->home->c_str(), 1);
  if (options->info) {
    // The Info file's bundle keeps the current main bundle's resource path and then replaces the
    // main bundle.
    auto bundle = platform::Bundle::fromInfoFile(*options->info, platform::Bundle::main()->resourcePath());
    if (!bundle) {
      err << "halvane: cannot read Info file " << options->info->string() << ": " << bundle.error() << '\n';
      return 2;
    }
    platform::Bundle::setMain(std::make_shared<const platform::Bundle>(std::move(*bundle)));
  }
  if (options->camera) {
    if (auto fed = frontFeedCamera(*options->camera); !fed) {
      err << "halvane: cannot read camera pictures " << options->camera->string() << ": " << fed.error() << '\n';
      return 2;
    }
  }
  // Push registration later answers with these bytes.
  if (options->pushToken) platform::PushProvider::setDeviceToken(*options->pushToken);

  AppStoryboards::registerAll();
  const auto bundle = platform::Bundle::main();
  // The journal is cleared here, so the lines printed after launch are this run's only.
  platform::Journal::clear();
  // The platform address printed is the Info value PLEXA_API_BASE_URL, or Plexa::apiUrl() when the
  // Info file does not set it.
  out << "halvane " << bundle->shortVersion().value_or("?") << " (" << bundle->build().value_or("?") << ") home "
      << platform::Sandbox::home().string() << " platform " << bundle->infoValue("PLEXA_API_BASE_URL").value_or(plexa::Plexa::apiUrl())
      << '\n'
      << std::flush;

  // The launch arguments, then each launch link as the application takes it.
  std::vector<std::string> arguments{argc > 0 ? argv[0] : "halvane"};
  // For example, arguments "x" and "demo:/a" become "halvane", "x", "--open", "demo:/a".
  arguments.insert(arguments.end(), options->arguments.begin(), options->arguments.end());
  for (const auto& link : options->links) {
    arguments.emplace_back("--open");
    arguments.push_back(link);
  }
  std::vector<char*> launchArgv;
  // The pointers point into arguments' strings, so arguments must not change until ApplicationMain
  // returns.
  for (auto& argument : arguments) launchArgv.push_back(argument.data());
  // The list ends with a null pointer, like argv.
  launchArgv.push_back(nullptr);
  // photo and document are copied into the factory, while in and out stay references.
  return platform::ApplicationMain(static_cast<int>(arguments.size()), launchArgv.data(), [&in, &out, photo = options->photo, document = options->document] {
    return std::make_shared<FrontDelegate>(in, out, photo, document);
  });
}

}  // namespace halvane
