// pellam: posts usage events through the event collector and replays the
// ones waiting in the request queue's database ("DosselDatabase.sqlite" in
// the documents folder under HALVANE_HOME).
//
//   pellam post-vxcode CODE --base URL   posts a scanned-code event to the collector at URL
//   pellam replay                        sends every waiting request, with the token stored now

#include <chrono>
#include <iostream>
#include <mutex>
#include <string>

#include "events/Pellam.h"
#include "platform/dispatch/RunLoop.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/Dossel.h"

namespace {

int usage() {
  std::cerr << "usage: pellam post-vxcode CODE --base URL | replay\n";
  return 2;
}

// Runs the main queue, where events are stored and send outcomes arrive,
// until every pass is over.
void waitForPasses(dossel::Dossel& queue) {
  platform::RunLoop::main().runUntilIdle();
  platform::RunLoop::main().runUntil([&] { return queue.synchronizationOnperationQueue().operationCount() == 0; },
                                     std::chrono::hours(24));
}

int postVxcode(const std::shared_ptr<dossel::Dossel>& queue, const std::string& code, const std::string& base) {
  auto probe = dossel::Request::make(base, dossel::RequestMethod::post);
  if (!probe->asURLRequest()) {
    std::cerr << "pellam: not an http or https URL: " << base << "\n";
    return 1;
  }
  const int before = queue->requestsPending(std::nullopt);
  pellam::Pellam::make(pellam::Pellam::Environment::custom(base), queue)->post(pellam::EventType::vxcode(code));
  waitForPasses(*queue);
  const int waiting = queue->requestsPending(std::nullopt);
  std::cout << "posted VxcodeScannedEvent " << code << " to " << base << "\n"
            << (waiting > before ? "stored: the collector did not take it yet" : "delivered") << "\n"
            << "waiting: " << waiting << "\n";
  return 0;
}

int replay(const std::shared_ptr<dossel::Dossel>& queue) {
  // The collector adds the stored token to its requests as they are sent.
  pellam::Pellam::make(pellam::Pellam::Environment::production(), queue);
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
  std::cout << "waiting: " << queue->requestsPending(std::nullopt) << "\n";
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  const bool post = command == "post-vxcode" && argc == 5 && std::string(argv[3]) == "--base";
  if (!post && !(command == "replay" && argc == 2)) return usage();

  // No reachability monitor: the tool sends when it stores and when asked.
  auto queue = dossel::Dossel::make(dossel::CoreData::shared(), nullptr);
  if (queue->disabledReason()) {
    std::cerr << "pellam: the database " << dossel::CoreData::defaultFile() << " cannot be used: "
              << queue->disabledReason()->description() << "\n";
    return 1;
  }
  return post ? postVxcode(queue, argv[2], argv[4]) : replay(queue);
}
