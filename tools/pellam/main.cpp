// pellam: posts usage events through the event collector and replays the
// ones waiting in the request queue's database ("DosselDatabase.sqlite" in
// the documents folder under HALVANE_HOME).
//
//   pellam post-vxcode CODE --base URL   posts a scanned-code event to the collector at URL
//   pellam replay [--base URL]           sends every waiting request; those for the collector
//                                        at URL (default the production one) with the token
//                                        stored now
//
// Events are made and sent for the session the home has signed in, read
// once at the start: the one whose mark both the settings' person and the
// keychain hold (nobody's when they differ or hold none). An event carries
// its session's mark, and goes with that session's token while it is the
// one stored. When the session's lock cannot be had or the settings or the
// keychain cannot be read (another program holding it), either command fails
// with one line and does nothing, rather than make or send events as
// nobody's.

#include <chrono>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "events/Pellam.h"
#include "platform/dispatch/RunLoop.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/Dossel.h"
#include "tools/CommandLine.h"
#include "tools/HomeSession.h"

namespace {

constexpr std::string_view kUsage =
    "usage: pellam post-vxcode CODE --base URL\n"
    "       pellam replay [--base URL]\n"
    "post-vxcode posts a scanned-code event to the collector at URL. replay sends every\n"
    "waiting request; only those for the collector at URL (default the production one) get\n"
    "the access token stored now.\n";

// Runs the main queue, where events are stored and send outcomes arrive,
// until every pass is over.
void waitForPasses(dossel::Dossel& queue) {
  platform::RunLoop::main().runUntilIdle();
  platform::RunLoop::main().runUntil([&] { return queue.synchronizationOnperationQueue().operationCount() == 0; },
                                     std::chrono::hours(24));
}

// Says why the stored requests cannot be had; returns the exit status 1.
int unreadable(std::string_view what, const dossel::DosselError& error) {
  std::cerr << "pellam: the stored requests cannot be " << what << ": " << error.description() << "\n";
  return 1;
}

int postVxcode(const std::shared_ptr<dossel::Dossel>& queue, const std::string& code, const std::string& base) {
  auto probe = dossel::Request::make(base, dossel::RequestMethod::post);
  if (!probe->asURLRequest()) {
    std::cerr << "pellam: not an http or https URL: " << base << "\n";
    return 1;
  }
  const auto before = queue->countRequestsPending(std::nullopt);
  if (!before) return unreadable("counted", before.error());
  const auto collector = pellam::Pellam::make(pellam::Pellam::Environment::custom(base), queue);
  collector->post(pellam::EventType::vxcode(code));
  waitForPasses(*queue);
  if (collector->droppedEventCount() > 0) {
    std::cerr << "pellam: the event was not stored: " << collector->lastDropReason() << "\n";
    return 1;
  }
  if (collector->heldEventCount() > 0) {
    std::cerr << "pellam: the request queue could not store the event; it is lost\n";
    return 1;
  }
  const auto waiting = queue->countRequestsPending(std::nullopt);
  if (!waiting) return unreadable("counted", waiting.error());
  std::cout << "posted VxcodeScannedEvent " << code << " to " << base << "\n"
            << (*waiting > *before ? "stored: the collector did not take it yet" : "delivered") << "\n"
            << "waiting: " << *waiting << "\n";
  return 0;
}

int replay(const std::shared_ptr<dossel::Dossel>& queue, const std::optional<std::string>& base) {
  // A pass over requests that cannot be read would send nothing and say so
  // only as one failure.
  if (const auto readable = queue->countRequestsPending(std::nullopt); !readable) return unreadable("read", readable.error());
  // The collector adds the stored token to the requests for its host as they are sent.
  pellam::Pellam::make(base ? pellam::Pellam::Environment::custom(*base) : pellam::Pellam::Environment::production(), queue);
  std::mutex output;
  int failures = 0;
  queue->launchAllPersistedRequests(
      {},
      [&](const std::string& tag, const std::optional<dossel::Data>&, const std::shared_ptr<dossel::Request>& request) {
        std::lock_guard lock(output);
        std::cout << "sent " << request->url() << " [" << tag << "]\n";
      },
      [&](const std::string& tag, const dossel::DosselError& error, const std::shared_ptr<dossel::Request>& request) {
        std::lock_guard lock(output);
        ++failures;
        std::cout << "failed " << (request ? request->url() : std::string("(unreadable record)")) << " [" << tag
                  << "]: " << error.description() << "\n";
      });
  waitForPasses(*queue);
  const auto waiting = queue->countRequestsPending(std::nullopt);
  if (!waiting) return unreadable("counted", waiting.error());
  std::cout << "waiting: " << *waiting << "\n";
  return failures == 0 ? 0 : 1;
}

}  // namespace

static int run(int argc, char** argv) {
  if (tools::printedHelp(argc, argv, kUsage)) return 0;
  if (argc < 2) return tools::badUsage("pellam", "no command given");
  const std::string command = argv[1];
  const bool post = command == "post-vxcode" && argc == 5 && std::string(argv[3]) == "--base";
  const bool replaying = command == "replay" && (argc == 2 || (argc == 4 && std::string(argv[2]) == "--base"));
  if (command == "post-vxcode" && !post) return tools::badUsage("pellam", "post-vxcode takes CODE --base URL");
  if (command == "replay" && !replaying) return tools::badUsage("pellam", "replay takes only --base URL");
  if (!post && !replaying) return tools::badUsage("pellam", "unknown command " + command);
  if (!tools::decideHomeSession("pellam")) return 1;

  // No reachability monitor: the tool sends when it stores and when asked.
  auto queue = dossel::Dossel::make(dossel::CoreData::shared(), nullptr);
  if (queue->disabledReason()) {
    std::cerr << "pellam: the database " << dossel::CoreData::defaultFile() << " cannot be used: "
              << queue->disabledReason()->description() << "\n";
    return 1;
  }
  return post ? postVxcode(queue, argv[2], argv[4]) : replay(queue, argc == 4 ? std::optional<std::string>(argv[3]) : std::nullopt);
}

int main(int argc, char** argv) { return tools::finished("pellam", run(argc, argv)); }
