#pragma once
// The event collector: completes a usage event with the context of the
// moment, turns it into a JSON POST to the platform's event collector and
// hands it to the persistent request queue, which stores it and sends it
// whenever the network may be reachable. Nothing comes back to the caller.
//
// Stored requests carry no token, only the mark of the session of the person
// signed in when the event was made (platform::signedInUser). The collector
// installs a hook on its queue that adds "Authorization: Bearer <access
// token>" to each event request as it is sent, by the rule of every
// request's bearer (platform::sessionBearer): the token stored at that
// moment, only while that session is still the one signed in, and only when
// the request goes to the scheme and host (with port) of a collector made
// for that queue: the platform's own collector hosts.
//
// An event the queue cannot store (a full disk, a database that cannot be
// read) is kept in memory for the rest of the run, said once in the log, and
// tried again at each new event and after each retry interval until it is
// stored; with a queue that cannot store at all this run it is sent straight
// to the collector instead, again until an answer takes it. Like a stored
// request, a kept event older than the queue's expiration time is given up.
// At the end of the run the events still kept are stored if the queue takes
// them then; the shared collector does so at the process's normal end. An
// event given up (expired, too many wait, or the run or the collector ends
// first) is logged as lost.

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "events/Context.h"
#include "events/Event.h"
#include "events/EventType.h"

namespace dossel {
class Dossel;
}

namespace pellam {

// Tag of the collector's requests in the queue.
inline constexpr std::string_view kEventRequestTag = "pellam-requests-events";
// The header a stored event request keeps the mark of the session it was
// made in under (platform::kSessionMarkKey); taken off before it is sent,
// which adds the bearer only while that session is the signed-in one.
inline constexpr std::string_view kSessionMarkHeader = "X-Pellam-Session";

class Pellam : public std::enable_shared_from_this<Pellam> {
 public:
  // Which collector endpoint the events go to.
  class Environment {
   public:
    enum class Kind { custom, production, staging, integration };

    static Environment custom(std::string url) { return Environment(Kind::custom, std::move(url)); }
    static Environment production() { return Environment(Kind::production, {}); }
    static Environment staging() { return Environment(Kind::staging, {}); }
    static Environment integration() { return Environment(Kind::integration, {}); }

    Kind kind() const { return kind_; }
    // The URL given to `custom`, or the named collector's HTTPS address.
    std::string baseURL() const;

    friend bool operator==(const Environment&, const Environment&) = default;

   private:
    Environment(Kind kind, std::string url) : kind_(kind), url_(std::move(url)) {}
    Kind kind_;
    std::string url_;
  };

  // A collector that stores its requests in `queue`, by default the
  // process's queue (which this creates when it does not exist yet).
  static std::shared_ptr<Pellam> make(Environment environment, std::shared_ptr<dossel::Dossel> queue = nullptr);
  virtual ~Pellam();

  // The shared collector; the production one until replaced. Thread-safe.
  static std::shared_ptr<Pellam> default_();
  static void setDefault(std::shared_ptr<Pellam> collector);

  const Environment& environment() const { return environment_; }
  // How long after a failure the events kept in memory are tried again (a
  // minute by default).
  void setRetryInterval(std::chrono::milliseconds interval);
  // How many events are kept in memory: neither stored nor delivered yet.
  std::size_t heldEventCount();
  // How many events posted were dropped, for they cannot be encoded, and why
  // the last one was: neither stored, kept nor sent.
  std::size_t droppedEventCount();
  std::string lastDropReason();
  // The end of the run: stores the events kept in memory if the queue takes
  // them now, and logs those it cannot as lost, with their count. Nothing is
  // waited for: no answer, and no pass of the queue, none starting after this
  // (what is stored now is sent at the next launch). Events posted later are
  // stored at once or given up the same way.
  void endRun();

  // Returns at once; on the main queue, completes the event with the given
  // context or the current one and stores it. The operating system and the
  // network are always the current ones.
  virtual void post(EventType eventType, std::optional<Module> module = std::nullopt,
                    std::optional<Device> device = std::nullopt, std::optional<Os> os = std::nullopt,
                    std::optional<Network> network = std::nullopt, std::optional<Location> location = std::nullopt);
  // Stores the event's request on the calling thread, after the events kept
  // in memory. An event that cannot be encoded is dropped, logged and counted
  // (droppedEventCount); one the queue cannot store is kept (see above).
  virtual void post(const Event& event);

 protected:
  Pellam(Environment environment, std::shared_ptr<dossel::Dossel> queue);

 private:
  Environment environment_;
  struct HeldEvent;
  // Gives up the expired kept events, then stores the others in order, or
  // sends them when the queue cannot store at all; logs each the first time
  // it is kept. At the end of the run, gives up what it cannot store.
  void storeHeld();
  void send(const std::shared_ptr<HeldEvent>& event);
  // Called with heldMutex_ held.
  void scheduleRetryLocked();
  // Gives up every kept event, logging their count and why. Called with heldMutex_ held.
  void giveUpHeldLocked(const std::string& why);

  std::shared_ptr<dossel::Dossel> queue_;
  std::mutex heldMutex_;
  std::deque<std::shared_ptr<HeldEvent>> held_;
  std::size_t dropped_ = 0;
  std::string lastDropReason_;
  std::chrono::milliseconds retryInterval_{std::chrono::minutes(1)};
  bool retryScheduled_ = false;
  bool runEnded_ = false;
};

}  // namespace pellam
