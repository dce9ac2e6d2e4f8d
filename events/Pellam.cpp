#include "events/Pellam.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <vector>

#include "events/Keychain.h"
#include "platform/dispatch/DispatchQueue.h"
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

std::shared_ptr<dossel::Request> withoutToken(std::shared_ptr<dossel::Request> request) {
  if (auto& headers = request->headers()) {
    std::erase_if(*headers, [](const auto& header) { return platform::equalsIgnoringCase(header.first, "Authorization"); });
  }
  return request;
}

// Sets the bearer of the token stored now, or removes the header when there
// is none.
std::shared_ptr<dossel::Request> authorize(std::shared_ptr<dossel::Request> request) {
  request = withoutToken(std::move(request));
  auto& headers = request->headers();
  if (!headers) headers.emplace();
  if (auto token = standardKeychain().string(kAccessTokenKey)) (*headers)[std::string(kAccessTokenKey)] = "Bearer " + *token;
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

// Never destroyed: events may still be posted from other threads while the
// process exits.
std::mutex defaultMutex;
std::shared_ptr<Pellam>& defaultCollector() {
  static auto* collector = new std::shared_ptr<Pellam>;
  return *collector;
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
  std::lock_guard lock(defaultMutex);
  if (!defaultCollector()) defaultCollector() = make(Environment::production());
  return defaultCollector();
}

void Pellam::setDefault(std::shared_ptr<Pellam> collector) {
  std::lock_guard lock(defaultMutex);
  defaultCollector() = std::move(collector);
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

void Pellam::post(const Event& event) {
  auto body = event.encode();
  if (!body) return;
  auto request = dossel::Request::make(appendingPathComponent(environment_.baseURL(), "event"),
                                       dossel::RequestMethod::post);
  request->setHeaders(dossel::Headers{{"Content-Type", "application/json"}});
  request->setBody(dossel::Data(body->begin(), body->end()));
  (void)queue_->request(std::string(kEventRequestTag), *request, dossel::Strategy::onInternetAvailable,
                        acceptableStatusCodes());
}

}  // namespace pellam
