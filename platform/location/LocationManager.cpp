/*
 * Implements the process-wide location source and the managers that listen to it. Each manager
 * owns a Core by shared_ptr; the source keeps weak pointers to the cores, pruning expired ones
 * whenever a manager registers or a notification goes out. A notification copies that list, picks
 * managers by their updating flag at that moment, and posts one main-queue call per manager. The
 * call takes the core's call mutex and reaches the delegate only while both the delegate and the
 * owning manager still exist. The manager's destructor takes the same mutex and clears the owner,
 * so pending calls then skip it.
 */
#include "platform/location/LocationManager.h"

#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>

namespace platform {

// snprintf truncates text longer than the 159 characters the buffer holds, so extreme values
// shorten the description but never overrun it.
std::string Location::description() const {
  char text[160];
  std::snprintf(text, sizeof text, "<%+.8f,%+.8f> +/- %.2fm (altitude %+.2fm +/- %.2fm)", coordinate.latitude,
                coordinate.longitude, horizontalAccuracy, altitude, verticalAccuracy);
  return text;
}

std::string_view authorizationStatusName(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::notDetermined: return "notDetermined";
    case AuthorizationStatus::restricted: return "restricted";
    case AuthorizationStatus::denied: return "denied";
    case AuthorizationStatus::authorizedAlways: return "authorizedAlways";
    case AuthorizationStatus::authorizedWhenInUse: return "authorizedWhenInUse";
  }
  // Reached only for a value outside the enumerators, such as a status cast from an unknown stored
  // integer.
  return "unknown";
}

bool isAuthorized(AuthorizationStatus status) {
  return status == AuthorizationStatus::authorizedAlways || status == AuthorizationStatus::authorizedWhenInUse;
}

std::string LocationError::localizedDescription() const {
  switch (code) {
    case Code::locationUnknown: return "The location is unknown for now.";
    case Code::denied: return "Access to the location was denied.";
    case Code::network: return "The network needed to locate the device is unavailable.";
  }
  // Reached only for a code outside the three enumerators.
  return "The location could not be found.";
}

struct LocationManager::Core {
  // Held while a delegate is called and while the manager goes away, so a
  // delegate never sees a destroyed manager. Recursive: a delegate may call
  // back into its manager.
  std::recursive_mutex callMutex;
  // Set in the constructor and cleared under callMutex in the destructor; the Core can outlive its
  // manager while a queued call holds it.
  LocationManager* owner = nullptr;

  // Guards the fields below; it is released before a delegate runs, so a delegate may call the
  // getters and setters.
  mutable std::mutex mutex;
  std::weak_ptr<LocationManagerDelegate> delegate;
  double desiredAccuracy = kLocationAccuracyBest;
  double distanceFilter = kDistanceFilterNone;
  bool updating = false;
};

namespace {

// One instance, created on first use by `source`, guarded by its own mutex.
struct SourceState {
  std::mutex mutex;
  AuthorizationStatus status = AuthorizationStatus::notDetermined;
  std::optional<Location> last;
  int whenInUseRequests = 0;
  std::vector<std::weak_ptr<LocationManager::Core>> managers;
};

SourceState& source() {
  static SourceState state;
  return state;
}

using Call = std::function<void(LocationManagerDelegate&, LocationManager&)>;

// Calls the delegate of each chosen manager on the main queue.
void notify(bool onlyUpdating, Call call) {
  std::vector<std::weak_ptr<LocationManager::Core>> managers;
  {
    auto& state = source();
    std::lock_guard lock(state.mutex);
    // Managers whose Core has gone are dropped here before the copy.
    std::erase_if(state.managers, [](const auto& core) { return core.expired(); });
    managers = state.managers;
  }
  for (auto& weak : managers) {
    auto core = weak.lock();
    if (!core) continue;
    {
      std::lock_guard lock(core->mutex);
      // The updating flag is read now: a manager that stops before the main queue runs still gets
      // this call, and one that starts afterwards does not.
      if (onlyUpdating && !core->updating) continue;
    }
    // The queued call holds the core weakly, so it does not keep a destroyed manager's core alive
    // and is skipped once that core is gone.
    DispatchQueue::main().async([weak, call] {
      auto core = weak.lock();
      if (!core) return;
      std::lock_guard calling(core->callMutex);
      std::shared_ptr<LocationManagerDelegate> delegate;
      {
        std::lock_guard lock(core->mutex);
        delegate = core->delegate.lock();
      }
      // owner is null once the manager's destructor has run.
      if (delegate && core->owner) call(*delegate, *core->owner);
    });
  }
}

}  // namespace

LocationManager::LocationManager() : core_(std::make_shared<Core>()) {
  core_->owner = this;
  auto& state = source();
  std::lock_guard lock(state.mutex);
  std::erase_if(state.managers, [](const auto& core) { return core.expired(); });
  state.managers.push_back(core_);
}

// Waits for a delegate call in progress on another thread; recursion lets a manager be destroyed
// from inside its own delegate call without deadlock.
LocationManager::~LocationManager() {
  std::lock_guard calling(core_->callMutex);
  core_->owner = nullptr;
}

std::weak_ptr<LocationManagerDelegate> LocationManager::delegate() const {
  std::lock_guard lock(core_->mutex);
  return core_->delegate;
}

void LocationManager::setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
  std::lock_guard lock(core_->mutex);
  core_->delegate = std::move(delegate);
}

double LocationManager::desiredAccuracy() const {
  std::lock_guard lock(core_->mutex);
  return core_->desiredAccuracy;
}

void LocationManager::setDesiredAccuracy(double metres) {
  std::lock_guard lock(core_->mutex);
  core_->desiredAccuracy = metres;
}

double LocationManager::distanceFilter() const {
  std::lock_guard lock(core_->mutex);
  return core_->distanceFilter;
}

void LocationManager::setDistanceFilter(double metres) {
  std::lock_guard lock(core_->mutex);
  core_->distanceFilter = metres;
}

void LocationManager::requestWhenInUseAuthorization() {
  auto& state = source();
  std::lock_guard lock(state.mutex);
  ++state.whenInUseRequests;
}

void LocationManager::startUpdatingLocation() {
  std::lock_guard lock(core_->mutex);
  core_->updating = true;
}

void LocationManager::stopUpdatingLocation() {
  std::lock_guard lock(core_->mutex);
  core_->updating = false;
}

bool LocationManager::isUpdatingLocation() const {
  std::lock_guard lock(core_->mutex);
  return core_->updating;
}

std::optional<Location> LocationManager::location() const {
  auto& state = source();
  std::lock_guard lock(state.mutex);
  // The last location stays stored while unauthorized, so authorizing again makes it visible again
  // until reset clears it.
  if (!isAuthorized(state.status)) return std::nullopt;
  return state.last;
}

AuthorizationStatus LocationManager::authorizationStatus() {
  auto& state = source();
  std::lock_guard lock(state.mutex);
  return state.status;
}

namespace LocationSource {

void setAuthorizationStatus(AuthorizationStatus status) {
  {
    auto& state = source();
    std::lock_guard lock(state.mutex);
    // Setting the same status again sends no notification.
    if (state.status == status) return;
    state.status = status;
  }
  notify(false, [status](LocationManagerDelegate& delegate, LocationManager& manager) {
    delegate.locationManager(manager, status);
  });
}

void deliver(std::vector<Location> locations) {
  if (locations.empty()) return;
  {
    auto& state = source();
    std::lock_guard lock(state.mutex);
    // Only the last position is kept; the delegates get the whole list in order.
    state.last = locations.back();
  }
  // One shared copy serves every manager's queued call instead of a copy per manager.
  auto shared = std::make_shared<const std::vector<Location>>(std::move(locations));
  notify(true, [shared](LocationManagerDelegate& delegate, LocationManager& manager) {
    delegate.locationManager(manager, *shared);
  });
}

void fail(LocationError error) {
  // A failure leaves the last location and the status unchanged.
  notify(true, [error](LocationManagerDelegate& delegate, LocationManager& manager) {
    delegate.locationManager(manager, error);
  });
}

int whenInUseAuthorizationRequests() {
  auto& state = source();
  std::lock_guard lock(state.mutex);
  return state.whenInUseRequests;
}

// Managers stay registered with their delegates and updating flags, and no notification is sent.
void reset() {
  auto& state = source();
  std::lock_guard lock(state.mutex);
  state.status = AuthorizationStatus::notDetermined;
  state.last.reset();
  state.whenInUseRequests = 0;
}

}  // namespace LocationSource

}  // namespace platform
