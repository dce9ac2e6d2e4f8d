// dossel: stores, counts, replays and clears the requests of the queue's
// database ("DosselDatabase.sqlite" in the documents folder under
// HALVANE_HOME).
//
//   dossel store URL [JSON-BODY]   stores a POST for later
//   dossel count                   prints the stored requests by strategy
//   dossel replay                  sends every stored request, printing progress and outcomes
//   dossel clear                   deletes every stored request
//
// The event collector's stored events are sent as `pellam replay` sends
// them: for the session the home has signed in (decided once, before the
// queue is opened; the command fails with one line when it cannot be), with
// that session's token only while it is the one stored and only to the
// production collector, and never with the mark they keep.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "events/Pellam.h"
#include "platform/dispatch/RunLoop.h"
#include "requestqueue/CoreData.h"
#include "requestqueue/Dossel.h"
#include "tools/CommandLine.h"
#include "tools/HomeSession.h"

#include <nlohmann/json.hpp>

namespace {

constexpr std::string_view kUsage =
    "usage: dossel store URL [JSON-BODY]\n"
    "       dossel count\n"
    "       dossel replay\n"
    "       dossel clear\n"
    "store keeps a POST of the JSON body (default {}) to URL for later; count prints the\n"
    "stored requests by strategy; replay sends every one, printing progress and outcomes;\n"
    "clear deletes them all. The queue's database is DosselDatabase.sqlite in the documents\n"
    "folder under HALVANE_HOME.\n";

int usage(std::string_view problem) { return tools::badUsage("dossel", problem); }

int store(dossel::Dossel& queue, const std::string& url, const std::string& body) {
  auto request = dossel::Request::make(url, dossel::RequestMethod::post);
  request->setHeaders(dossel::Headers{{"Content-Type", "application/json"}});
  request->setBody(dossel::Data(body.begin(), body.end()));
  if (auto checked = request->asURLRequest(); !checked) {
    std::cerr << "dossel: not an http or https URL: " << url << "\n";
    return 1;
  }
  std::vector<int> acceptable;
  for (int code = 200; code < 300; ++code) acceptable.push_back(code);
  if (auto stored = queue.request("dossel-tool", *request, dossel::Strategy::manually, acceptable); !stored) {
    std::cerr << "dossel: not stored: " << stored.error().description() << "\n";
    return 1;
  }
  // Stored: a count that cannot be had is left out rather than shown as 0.
  const auto waiting = queue.countRequestsPending(std::nullopt);
  std::cout << "stored POST " << url;
  if (waiting) std::cout << " (" << *waiting << " waiting)";
  std::cout << "\n";
  return 0;
}

// Says why the stored requests cannot be had; returns the exit status 1.
int unreadable(std::string_view what, const dossel::DosselError& error) {
  std::cerr << "dossel: the stored requests cannot be " << what << ": " << error.description() << "\n";
  return 1;
}

int count(dossel::Dossel& queue) {
  const auto manually = queue.countRequestsPending(dossel::Strategy::manually);
  const auto onInternetAvailable = queue.countRequestsPending(dossel::Strategy::onInternetAvailable);
  const auto total = queue.countRequestsPending(std::nullopt);
  for (const auto* counted : {&manually, &onInternetAvailable, &total})
    if (!*counted) return unreadable("counted", counted->error());
  std::cout << "manually: " << *manually << "\n"
            << "onInternetAvailable: " << *onInternetAvailable << "\n"
            << "total: " << *total << "\n";
  return 0;
}

int replay(const std::shared_ptr<dossel::Dossel>& shared) {
  auto& queue = *shared;
  // A pass over requests that cannot be read would send nothing and say so
  // only as one failure.
  if (const auto readable = queue.countRequestsPending(std::nullopt); !readable) return unreadable("read", readable.error());
  // The production collector's hook takes the mark off every stored event and
  // adds the stored token to those for its host as they are sent.
  pellam::Pellam::make(pellam::Pellam::Environment::production(), shared);
  std::mutex output;
  int failures = 0;
  queue.launchAllPersistedRequests(
      [&](int done, int total) {
        std::lock_guard lock(output);
        std::cout << "progress " << done << "/" << total << "\n";
      },
      [&](const std::string& tag, const std::optional<dossel::Data>&, const std::shared_ptr<dossel::Request>& request) {
        std::lock_guard lock(output);
        std::cout << "sent " << rawValue(request->method()) << " " << request->url() << " [" << tag << "]\n";
      },
      [&](const std::string& tag, const dossel::DosselError& error, const std::shared_ptr<dossel::Request>& request) {
        std::lock_guard lock(output);
        ++failures;
        std::cout << "failed " << (request ? request->url() : std::string("(unreadable record)")) << " [" << tag
                  << "]: " << error.description() << "\n";
      });
  // Outcomes arrive on the main queue: run it until the pass is over.
  platform::RunLoop::main().runUntil([&] { return queue.synchronizationOnperationQueue().operationCount() == 0; },
                                     std::chrono::hours(24));
  const auto waiting = queue.countRequestsPending(std::nullopt);
  if (!waiting) return unreadable("counted", waiting.error());
  std::cout << "waiting: " << *waiting << "\n";
  return failures == 0 ? 0 : 1;
}

int clear(dossel::Dossel& queue) {
  const auto before = queue.countRequestsPending(std::nullopt);
  if (!before) return unreadable("counted", before.error());
  if (auto removed = queue.removePendingRequests(std::nullopt); !removed) {
    std::cerr << "dossel: the stored requests were not deleted: " << removed.error().description() << "\n";
    return 1;
  }
  // Every one was deleted: none counted after is as many as can be said.
  std::cout << "removed " << *before - queue.countRequestsPending(std::nullopt).value_or(0) << "\n";
  return 0;
}

}  // namespace

static int run(int argc, char** argv) {
  if (tools::printedHelp(argc, argv, kUsage)) return 0;
  if (argc < 2) return usage("no command given");
  const std::string command = argv[1];
  const bool known = command == "store" || command == "count" || command == "replay" || command == "clear";
  if (!known) return usage("unknown command " + command);
  if (command == "store" ? (argc != 3 && argc != 4) : argc != 2)
    return usage(command == "store" ? "store takes URL [JSON-BODY]" : command + " takes nothing more");
  if (command == "store" && argc == 4 && !nlohmann::json::accept(argv[3])) return usage("the body is not JSON");
  if (command == "replay" && !tools::decideHomeSession("dossel")) return 1;
  // No reachability monitor: the tool sends only when asked.
  auto queue = dossel::Dossel::make(dossel::CoreData::shared(), nullptr);
  if (queue->disabledReason()) {
    std::cerr << "dossel: the database " << dossel::CoreData::defaultFile() << " cannot be used: "
              << queue->disabledReason()->description() << "\n";
    return 1;
  }
  if (command == "store") return store(*queue, argv[2], argc == 4 ? argv[3] : "{}");
  if (command == "count") return count(*queue);
  if (command == "replay") return replay(queue);
  return clear(*queue);
}

int main(int argc, char** argv) { return tools::finished("dossel", run(argc, argv)); }
