#include "events/Pellam.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <mutex>
#include <numeric>
#include <vector>

#include "events/Keychain.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/HTTPMessage.h"
#include "requestqueue/Dossel.h"

namespace pellam {
namespace {

constexpr std::string_view kCollectorPath = "/api/event-collector/v1";
constexpr std::string_view kProductionHost = "https://events.vextra.com";
constexpr std::string_view kStagingHost = "https://preprod.plexa.vextra.com";
constexpr std::string_view kIntegrationHost = "https://plexa.vextra.com";

// Every answer from 200 to 499 counts as delivered.
std::vector<int> acceptableStatusCodes() {
  std::vector<int> codes(300);
  std::iota(codes.begin(), codes.end(), 200);
  return codes;
}

std::string appendingPathComponent(std::string url, std::string_view component) {
  if (!url.ends_with('/')) url += '/';
  return url += component;
}

// Takes the bearer and the session's mark off the request; the mark it had.
std::optional<std::string> takeToken(dossel::Request& request) {
  std::optional<std::string> mark;
  if (auto& headers = request.headers()) {
    std::erase_if(*headers, [&](const auto& header) {
      if (platform::equalsIgnoringCase(header.first, kSessionMarkHeader)) {
        mark = header.second;
        return true;
      }
      return platform::equalsIgnoringCase(header.first, "Authorization");
    });
  }
  return mark;
}

std::shared_ptr<dossel::Request> withoutToken(std::shared_ptr<dossel::Request> request) {
  (void)takeToken(*request);
  return request;
}

// Sets the bearer of the stored session when the event was made in the
// session signed in now (platform::sessionBearer), or removes the header: an
// event made signed out, in a session that has ended or with no mark goes
// without, and so does one whose bearer cannot be read now.
std::shared_ptr<dossel::Request> authorize(std::shared_ptr<dossel::Request> request) {
  const auto mark = takeToken(*request);
  auto& headers = request->headers();
  if (!headers) headers.emplace();
  if (!mark) return request;
  const auto bearer = platform::sessionBearer(mark);
  if (bearer && *bearer) (*headers)[std::string(kAccessTokenKey)] = **bearer;
  return request;
}

// The collectors' own hosts on one queue: the scheme and host (with port) of
// each collector's address that stores into it.
struct OwnOrigins {
  std::mutex mutex;
  std::vector<platform::URLOrigin> origins;

  bool contains(std::string_view url) {
    const auto origin = platform::urlOrigin(url);
    std::lock_guard lock(mutex);
    return origin && std::ranges::find(origins, *origin) != origins.end();
  }
};

// Installs the token hook on a queue once, after any hook it already has,
// and adds the collector's host to those that get the token: an event
// request stored for any other host is sent without it.
void installTokenHook(const std::shared_ptr<dossel::Dossel>& queue, std::string_view collectorURL) {
  static std::mutex mutex;
  static std::vector<std::pair<std::weak_ptr<dossel::Dossel>, std::shared_ptr<OwnOrigins>>> hooked;
  std::lock_guard lock(mutex);
  std::erase_if(hooked, [](const auto& entry) { return entry.first.expired(); });
  auto found = std::ranges::find_if(hooked, [&](const auto& entry) { return entry.first.lock() == queue; });
  std::shared_ptr<OwnOrigins> own;
  if (found != hooked.end()) {
    own = found->second;
  } else {
    own = std::make_shared<OwnOrigins>();
    hooked.emplace_back(queue, own);
    queue->setOnPrepareRequestBlock(
        [previous = queue->onPrepareRequestBlock(), own](const std::string& tag, std::shared_ptr<dossel::Request> request) {
          if (previous) request = previous(tag, std::move(request));
          if (request && tag == kEventRequestTag) {
            request = own->contains(request->url()) ? authorize(std::move(request)) : withoutToken(std::move(request));
          }
          return request;
        });
  }
  if (auto origin = platform::urlOrigin(collectorURL)) {
    std::lock_guard originsLock(own->mutex);
    if (std::ranges::find(own->origins, *origin) == own->origins.end()) own->origins.push_back(std::move(*origin));
  }
}

// How many events a collector keeps in memory at most while its queue cannot
// store them; past that the oldest is given up, and its loss logged.
constexpr std::size_t kMaxHeldEvents = 1000;

// An event's type and id, as the log names it; never its content.
std::string eventName(const Event& event) {
  const auto object = event.toJSON();
  const auto text = [&](const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  return text("@type") + " " + text("id");
}

// Never destroyed: events may still be posted from other threads while the
// process exits.
std::mutex defaultMutex;
std::shared_ptr<Pellam>& defaultCollector() {
  static auto* collector = new std::shared_ptr<Pellam>;
  return *collector;
}

// The shared collector's one try at the process's normal end. Registered
// once a collector exists, hence after its queue's database was opened, whose
// closing at the end (registered then) runs after this.
void endDefaultRun() {
  std::shared_ptr<Pellam> collector;
  {
    std::lock_guard lock(defaultMutex);
    collector = defaultCollector();
  }
  if (collector) collector->endRun();
}

void endDefaultRunAtExit() {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(endDefaultRun); });
}

// Whether an event kept since `keptAt` is past the queue's expiration time,
// counted in whole seconds as the queue counts a stored request's age.
bool expired(std::chrono::system_clock::time_point keptAt, std::int64_t expirationSeconds) {
  using std::chrono::floor;
  using std::chrono::seconds;
  const auto now = platform::Clock::current()->now();
  return floor<seconds>(keptAt) < floor<seconds>(now) - seconds(expirationSeconds);
}

}  // namespace

std::string Pellam::Environment::baseURL() const {
  switch (kind_) {
    case Kind::custom: return url_;
    case Kind::production: return std::string(kProductionHost) + std::string(kCollectorPath);
    case Kind::staging: return std::string(kStagingHost) + std::string(kCollectorPath);
    case Kind::integration: return std::string(kIntegrationHost) + std::string(kCollectorPath);
  }
  return url_;
}

Pellam::Pellam(Environment environment, std::shared_ptr<dossel::Dossel> queue)
    : environment_(std::move(environment)), queue_(queue ? std::move(queue) : dossel::Dossel::default_()) {
  installTokenHook(queue_, environment_.baseURL());
}

std::shared_ptr<Pellam> Pellam::make(Environment environment, std::shared_ptr<dossel::Dossel> queue) {
  return std::shared_ptr<Pellam>(new Pellam(std::move(environment), std::move(queue)));
}

std::shared_ptr<Pellam> Pellam::default_() {
  std::shared_ptr<Pellam> collector;
  {
    std::lock_guard lock(defaultMutex);
    if (!defaultCollector()) defaultCollector() = make(Environment::production());
    collector = defaultCollector();
  }
  endDefaultRunAtExit();
  return collector;
}

void Pellam::setDefault(std::shared_ptr<Pellam> collector) {
  {
    std::lock_guard lock(defaultMutex);
    defaultCollector() = std::move(collector);
  }
  endDefaultRunAtExit();
}

void Pellam::post(EventType eventType, std::optional<Module> module, std::optional<Device> device, std::optional<Os>,
                  std::optional<Network>, std::optional<Location> location) {
  platform::DispatchQueue::main().async([self = shared_from_this(), eventType = std::move(eventType),
                                         module = std::move(module), device = std::move(device),
                                         location = std::move(location)]() mutable {
    self->post(Event(std::move(eventType), module ? std::move(*module) : Module::current(),
                     device ? std::move(*device) : Device::current(), Os::current(),
                     Network::current(self->queue_->reachabilityManager()),
                     location ? std::move(location) : Location::last()));
  });
}

// An event the queue could not store, kept in memory until it is stored or,
// when the queue cannot store at all this run, sent.
struct Pellam::HeldEvent {
  std::shared_ptr<dossel::Request> request;
  std::string name;  // its type and id, for the log; never its content
  std::chrono::system_clock::time_point keptAt;
  bool logged = false;   // the log said it is kept
  bool sending = false;  // sent straight to the collector, no answer yet
};

Pellam::~Pellam() {
  std::lock_guard lock(heldMutex_);
  giveUpHeldLocked("not stored nor sent when the collector ended");
}

void Pellam::giveUpHeldLocked(const std::string& why) {
  if (held_.empty()) return;
  const auto sending = std::ranges::count_if(held_, [](const auto& event) { return event->sending; });
  platform::SystemLog::error(std::to_string(held_.size()) + (held_.size() == 1 ? " event" : " events") + " lost" +
                             (runEnded_ ? " at the end of the run" : "") + ": " + why +
                             (sending > 0 ? " (" + std::to_string(sending) + " sent, no answer yet)" : ""));
  held_.clear();
}

void Pellam::endRun() {
  // Stored now, an event is sent at the next launch: no pass starts while the process ends.
  queue_->synchronizationOnperationQueue().setSuspended(true);
  {
    std::lock_guard lock(heldMutex_);
    runEnded_ = true;
  }
  storeHeld();
}

void Pellam::setRetryInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(heldMutex_);
  retryInterval_ = interval;
}

std::size_t Pellam::heldEventCount() {
  std::lock_guard lock(heldMutex_);
  return held_.size();
}

std::size_t Pellam::droppedEventCount() {
  std::lock_guard lock(heldMutex_);
  return dropped_;
}

std::string Pellam::lastDropReason() {
  std::lock_guard lock(heldMutex_);
  return lastDropReason_;
}

void Pellam::post(const Event& event) {
  auto body = event.encode();
  if (!body) {
    platform::SystemLog::error("Event " + eventName(event) + " not stored: " + body.error());
    std::lock_guard lock(heldMutex_);
    ++dropped_;
    lastDropReason_ = body.error();
    return;
  }
  auto request = dossel::Request::make(appendingPathComponent(environment_.baseURL(), "event"),
                                       dossel::RequestMethod::post);
  dossel::Headers headers{{"Content-Type", "application/json"}};
  // An event is made in the session of the person signed in now, if any;
  // one made after this process ended the session is made signed out.
  if (const auto user = platform::signedInUser(); user && user->sessionMark && !endedSessionKept())
    headers[std::string(kSessionMarkHeader)] = *user->sessionMark;
  request->setHeaders(std::move(headers));
  request->setBody(dossel::Data(body->begin(), body->end()));
  {
    std::lock_guard lock(heldMutex_);
    // Older events first, so that they keep their order.
    held_.push_back(std::make_shared<HeldEvent>(
        HeldEvent{std::move(request), eventName(event), platform::Clock::current()->now()}));
    if (held_.size() > kMaxHeldEvents) {
      const auto oldest = std::ranges::find_if(held_, [](const auto& held) { return !held->sending; });
      if (oldest != held_.end()) {
        platform::SystemLog::error("Event " + (*oldest)->name + " lost: too many events wait to be stored");
        held_.erase(oldest);
      }
    }
  }
  storeHeld();
}

void Pellam::storeHeld() {
  std::vector<std::shared_ptr<HeldEvent>> toSend;
  {
    std::lock_guard lock(heldMutex_);
    const auto expiration = queue_->requestExpirationTime();
    std::erase_if(held_, [&](const auto& event) {
      if (event->sending || !expired(event->keptAt, expiration)) return false;
      platform::SystemLog::error("Event " + event->name + " lost: it expired before it could be stored or sent");
      return true;
    });
    const auto& disabled = queue_->disabledReason();
    std::string reason;
    if (disabled) {
      reason = disabled->description();
      for (const auto& event : held_) {
        if (!event->sending) toSend.push_back(event);
      }
    } else {
      while (!held_.empty()) {
        auto stored = queue_->request(std::string(kEventRequestTag), *held_.front()->request,
                                      dossel::Strategy::onInternetAvailable, acceptableStatusCodes());
        if (!stored) {
          reason = stored.error().description();
          break;
        }
        held_.pop_front();
      }
      if (!held_.empty()) scheduleRetryLocked();
    }
    if (runEnded_) {
      giveUpHeldLocked("not stored (" + reason + ")");
      return;
    }
    for (const auto& event : held_) {
      if (event->logged) continue;
      event->logged = true;
      platform::SystemLog::warning("Event " + event->name + " not stored (" + reason + "): kept in memory to " +
                                   (disabled ? "send it" : "store it") + " when it can be");
    }
  }
  for (const auto& event : toSend) send(event);
}

void Pellam::scheduleRetryLocked() {
  if (retryScheduled_ || runEnded_) return;
  retryScheduled_ = true;
  platform::DispatchQueue::main().asyncAfter(retryInterval_, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->heldMutex_);
      self->retryScheduled_ = false;
    }
    self->storeHeld();
  });
}

// With no store this run, a held event goes straight to the collector, with
// the token as a stored one would get it; an acceptable answer ends its wait.
void Pellam::send(const std::shared_ptr<HeldEvent>& event) {
  auto request = dossel::Request::make(event->request->url(), event->request->method(), event->request->params());
  request->setHeaders(event->request->headers());
  request->setBody(event->request->body());
  if (auto prepare = queue_->onPrepareRequestBlock()) request = prepare(std::string(kEventRequestTag), std::move(request));
  std::expected<std::shared_ptr<dossel::DataRequest>, dossel::DosselError> sending =
      std::unexpected(dossel::DosselError::invalidRequest("the request hook gave none"));
  if (request) sending = queue_->request(*request);
  std::lock_guard lock(heldMutex_);
  if (!sending) {
    platform::SystemLog::error("Event " + event->name + " lost: it cannot be sent (" + sending.error().description() + ")");
    std::erase(held_, event);
    return;
  }
  event->sending = true;
  (*sending)->validate(acceptableStatusCodes());
  const std::weak_ptr<Pellam> weak = weak_from_this();
  (*sending)->response(
      [weak, event] {
        if (auto self = weak.lock()) {
          std::lock_guard lock(self->heldMutex_);
          std::erase(self->held_, event);
        }
      },
      [weak, event](dossel::DosselError) {
        if (auto self = weak.lock()) {
          std::lock_guard lock(self->heldMutex_);
          event->sending = false;
          self->scheduleRetryLocked();
        }
      });
}

}  // namespace pellam
