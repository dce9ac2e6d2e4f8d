/*
 * Simulates a camera stack. A process-wide registry holds the devices and the authorization state.
 * Each device keeps lockable settings and failures that tests can inject. The video and metadata
 * outputs each keep at most one waiting sample in a LatestSampleSlot and drain it on their
 * delegate queue. A session runs a pump thread that feeds the first input's FrameSource into those
 * outputs, waking on one condition variable that configuration, input, output and idleness changes
 * all signal. stopRunning ends and joins the pump, then waits on each output's queue until
 * handed-over samples are done, and only then tells the running observers.
 */
#include "platform/media/Capture.h"

#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace platform {

namespace {

// Holds the registered devices, the authorization status and the answer that requestAccess applies
// to a notDetermined status, all guarded by mutex; by default access is authorized.
struct DeviceRegistry {
  std::mutex mutex;
  std::vector<std::shared_ptr<CaptureDevice>> devices;
  CaptureAuthorizationStatus status = CaptureAuthorizationStatus::authorized;
  bool answer = true;
};

DeviceRegistry& registry() {
  static DeviceRegistry registry;
  return registry;
}

// The sessions started in this process, for endAll. Reached by sessions
// starting on any thread while the process exits, so never destroyed.
struct StartedSessions {
  std::mutex mutex;
  std::vector<std::weak_ptr<CaptureSession>> sessions;
  bool ended = false;
};

StartedSessions& startedSessions() {
  static StartedSessions* const started = new StartedSessions;
  return *started;
}

}  // namespace

// Every enumerator returns inside the switch; the trailing return only serves a value outside the
// enum, such as one cast from an int, and falls back to the same preset a new session starts with.
std::string_view sessionPresetName(SessionPreset preset) {
  switch (preset) {
    case SessionPreset::vga640x480: return "640x480";
    case SessionPreset::hd1280x720: return "1280x720";
    case SessionPreset::hd1920x1080: return "1920x1080";
  }
  return "1280x720";
}

// --- Devices ----------------------------------------------------------------

CaptureDevice::CaptureDevice(CaptureDevicePosition position, CaptureDeviceType type, std::shared_ptr<FrameSource> source,
                             bool hasTorch)
    : position_(position), type_(type), source_(std::move(source)), hasTorch_(hasTorch) {}

// With the lockFails_ hook set, the call fails with code -11852 and leaves locked_ unchanged. The
// zoom and torch setters below never read locked_; it is only reported by
// isLockedForConfiguration.
std::expected<void, MediaError> CaptureDevice::lockForConfiguration() {
  std::lock_guard lock(mutex_);
  if (lockFails_) return std::unexpected(MediaError{-11852, "The device could not be locked for configuration."});
  locked_ = true;
  return {};
}

void CaptureDevice::unlockForConfiguration() {
  std::lock_guard lock(mutex_);
  locked_ = false;
}

bool CaptureDevice::isLockedForConfiguration() const {
  std::lock_guard lock(mutex_);
  return locked_;
}

double CaptureDevice::videoZoomFactor() const {
  std::lock_guard lock(mutex_);
  return zoom_;
}

void CaptureDevice::setVideoZoomFactor(double factor) {
  std::lock_guard lock(mutex_);
  zoom_ = factor;
}

TorchMode CaptureDevice::torchMode() const {
  std::lock_guard lock(mutex_);
  return torch_;
}

// On a device without a torch the call is ignored and the mode stays off.
void CaptureDevice::setTorchMode(TorchMode mode) {
  std::lock_guard lock(mutex_);
  if (hasTorch_) torch_ = mode;
}

std::expected<void, MediaError> CaptureDevice::setTorchModeOnWithLevel(float level) {
  std::lock_guard lock(mutex_);
  // Level must lie in (0, 1]: 0 and 1.5 fail, 0.5 succeeds, and NaN fails because every comparison
  // with it is false. Only the mode is kept; the level is not stored.
  if (!hasTorch_ || torchFails_ || !(level > 0 && level <= 1))
    return std::unexpected(MediaError{-11800, "The torch could not be turned on."});
  torch_ = TorchMode::on;
  return {};
}

void CaptureDevice::setLockFails(bool fails) {
  std::lock_guard lock(mutex_);
  lockFails_ = fails;
}

void CaptureDevice::setTorchFails(bool fails) {
  std::lock_guard lock(mutex_);
  torchFails_ = fails;
}

void CaptureDevice::setInputFails(bool fails) {
  std::lock_guard lock(mutex_);
  inputFails_ = fails;
}

bool CaptureDevice::inputFails() const {
  std::lock_guard lock(mutex_);
  return inputFails_;
}

// Replaces the whole list; devices() hands out a copy, so callers can iterate without holding the
// registry lock.
void CaptureDevice::setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices) {
  std::lock_guard lock(registry().mutex);
  registry().devices = std::move(devices);
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() {
  std::lock_guard lock(registry().mutex);
  return registry().devices;
}

// Returns the first match in registration order, or null when nothing matches.
std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice(CaptureDeviceType type, CaptureDevicePosition position) {
  for (const auto& device : devices())
    if (device->deviceType() == type && device->position() == position) return device;
  return nullptr;
}

CaptureAuthorizationStatus CaptureDevice::authorizationStatus() {
  std::lock_guard lock(registry().mutex);
  return registry().status;
}

void CaptureDevice::setAuthorization(CaptureAuthorizationStatus status, bool answer) {
  std::lock_guard lock(registry().mutex);
  registry().status = status;
  registry().answer = answer;
}

// The status is resolved on the global queue: only notDetermined changes, to authorized or denied
// by the stored answer; restricted and denied stay as they are and yield false. The handler runs
// after the non-recursive registry lock is released, so it may call authorizationStatus.
void CaptureDevice::requestAccess(std::function<void(bool)> handler) {
  DispatchQueue::global().async([handler = std::move(handler)] {
    bool granted;
    {
      std::lock_guard lock(registry().mutex);
      auto& r = registry();
      if (r.status == CaptureAuthorizationStatus::notDetermined)
        r.status = r.answer ? CaptureAuthorizationStatus::authorized : CaptureAuthorizationStatus::denied;
      granted = r.status == CaptureAuthorizationStatus::authorized;
    }
    if (handler) handler(granted);
  });
}

// Both a null device and the inputFails hook yield code -11814.
std::expected<std::shared_ptr<CaptureDeviceInput>, MediaError> CaptureDeviceInput::make(std::shared_ptr<CaptureDevice> device) {
  if (!device) return std::unexpected(MediaError{-11814, "No device."});
  if (device->inputFails()) return std::unexpected(MediaError{-11814, "Cannot record: the device is not available."});
  return std::make_shared<CaptureDeviceInput>(std::move(device));
}

// --- Video output -----------------------------------------------------------

void CaptureVideoDataOutput::setPixelFormatType(std::uint32_t format) {
  std::lock_guard lock(mutex_);
  pixelFormat_ = format;
}

std::uint32_t CaptureVideoDataOutput::pixelFormatType() const {
  std::lock_guard lock(mutex_);
  return pixelFormat_;
}

void CaptureVideoDataOutput::setSampleBufferDelegate(Delegate delegate, DispatchQueue queue) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  queue_ = std::move(queue);
}

std::optional<DispatchQueue> CaptureVideoDataOutput::delegateQueue() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

// Without both a delegate and a queue, the sample is discarded without being counted as dropped.
// Only the put that queues a drain schedules one task, and shared_from_this keeps the output alive
// until that task runs, so the output must be owned by a shared_ptr.
void CaptureVideoDataOutput::deliver(SampleBuffer sample) {
  std::optional<DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    if (!delegate_ || !queue_) return;
    queue = queue_;
  }
  if (slot_.put(std::move(sample))) queue->async([self = shared_from_this()] { self->drain(); });
}

// take clears drainQueued_, so a sample arriving during the delegate call queues the next drain.
// The delegate is copied out of the lock so it may reset itself. finish runs even when no sample
// was taken, so the idle handler still fires.
void CaptureVideoDataOutput::drain() {
  auto sample = slot_.take();
  Delegate delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
  }
  if (sample && delegate) delegate(*sample);
  slot_.finish();
}

// --- Latest-sample slot -----------------------------------------------------

bool LatestSampleSlot::put(SampleBuffer sample) {
  std::lock_guard lock(mutex_);
  if (pending_) ++dropped_;
  pending_ = std::move(sample);
  if (drainQueued_) return false;
  drainQueued_ = true;
  return true;
}

// inFlight_ is set only when a sample was taken, so isIdle stays false while the delegate handles
// it.
std::optional<SampleBuffer> LatestSampleSlot::take() {
  std::lock_guard lock(mutex_);
  drainQueued_ = false;
  std::optional<SampleBuffer> sample = std::move(pending_);
  pending_.reset();
  inFlight_ = sample.has_value();
  return sample;
}

// The idle handler is called outside the slot's lock because the session's handler takes the
// session mutex; it is skipped when another sample already waits or a drain is queued.
void LatestSampleSlot::finish() {
  std::function<void()> idle;
  {
    std::lock_guard lock(mutex_);
    inFlight_ = false;
    if (!pending_ && !drainQueued_) idle = idleHandler_;
  }
  if (idle) idle();
}

bool LatestSampleSlot::isIdle() const {
  std::lock_guard lock(mutex_);
  return !pending_ && !drainQueued_ && !inFlight_;
}

std::size_t LatestSampleSlot::droppedCount() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void LatestSampleSlot::setIdleHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  idleHandler_ = std::move(handler);
}

// --- Metadata output --------------------------------------------------------

void CaptureMetadataOutput::setMetadataObjectTypes(std::vector<std::string> types) {
  std::lock_guard lock(mutex_);
  types_ = std::move(types);
}

std::vector<std::string> CaptureMetadataOutput::metadataObjectTypes() const {
  std::lock_guard lock(mutex_);
  return types_;
}

void CaptureMetadataOutput::setMetadataObjectsDelegate(Delegate delegate, DispatchQueue queue) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
  queue_ = std::move(queue);
}

std::optional<DispatchQueue> CaptureMetadataOutput::delegateQueue() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

// Objects whose type string is not in types_ are left out, so an empty type list delivers nothing.
// This path bypasses the slot: every call that finds objects queues its own task and nothing is
// dropped.
void CaptureMetadataOutput::deliver(const std::vector<MetadataObject>& objects) {
  std::vector<MetadataObject> wanted;
  Delegate delegate;
  std::optional<DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    for (const auto& object : objects)
      if (std::ranges::find(types_, object.type) != types_.end()) wanted.push_back(object);
    delegate = delegate_;
    queue = queue_;
  }
  if (wanted.empty() || !delegate || !queue) return;
  queue->async([delegate = std::move(delegate), wanted = std::move(wanted)] { delegate(wanted); });
}

// Samples without an image buffer are ignored, since drain reads that buffer.
void CaptureMetadataOutput::recognize(SampleBuffer sample) {
  std::optional<DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    if (!delegate_ || !queue_ || !sample.imageBuffer) return;
    queue = queue_;
  }
  if (slot_.put(std::move(sample))) queue->async([self = shared_from_this()] { self->drain(); });
}

// The types are copied together with the delegate, so recognition runs on the delegate queue
// without the output's lock; a frame with no objects calls nothing.
void CaptureMetadataOutput::drain() {
  auto sample = slot_.take();
  Delegate delegate;
  std::vector<std::string> types;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
    types = types_;
  }
  if (sample && delegate) {
    auto objects = recognizeMetadataObjects(*sample->imageBuffer, types);
    if (!objects.empty()) delegate(objects);
  }
  slot_.finish();
}

// --- Session ----------------------------------------------------------------

CaptureSession::~CaptureSession() {
  {
    // stopPump_ ends the pump loop whatever its generation; the join has to finish before members
    // go, because the pump thread holds a raw this.
    std::lock_guard lock(mutex_);
    stopPump_ = true;
  }
  changed_.notify_all();
  if (pump_.joinable()) pump_.join();
}

void CaptureSession::beginConfiguration() {
  std::lock_guard lock(mutex_);
  ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
  {
    std::lock_guard lock(mutex_);
    // An unmatched commit stays at zero. The pump waits while the depth is above zero, so it needs
    // the wake below.
    if (configurationDepth_ > 0) --configurationDepth_;
  }
  changed_.notify_all();
}

bool CaptureSession::isConfiguring() const {
  std::lock_guard lock(mutex_);
  return configurationDepth_ > 0;
}

SessionPreset CaptureSession::sessionPreset() const {
  std::lock_guard lock(mutex_);
  return preset_;
}

void CaptureSession::setSessionPreset(SessionPreset preset) {
  std::lock_guard lock(mutex_);
  preset_ = preset;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
  std::lock_guard lock(mutex_);
  // This check accepts at most one input, but addInput itself only rejects null and duplicates;
  // the pump reads just the front input.
  return input && !refusesInputs_ && inputs_.empty();
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input) {
  {
    std::lock_guard lock(mutex_);
    if (!input || std::ranges::find(inputs_, input) != inputs_.end()) return;
    inputs_.push_back(std::move(input));
  }
  changed_.notify_all();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  {
    std::lock_guard lock(mutex_);
    std::erase(inputs_, input);
  }
  changed_.notify_all();
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const {
  std::lock_guard lock(mutex_);
  if (!output || std::ranges::find(outputs_, output) != outputs_.end()) return false;
  // Metadata outputs are judged by the metadata flag, and every other output by the video flag.
  if (dynamic_cast<const CaptureMetadataOutput*>(output.get())) return !refusesMetadataOutputs_;
  return !refusesVideoOutputs_;
}

void CaptureSession::addOutput(std::shared_ptr<CaptureOutput> output) {
  {
    std::lock_guard lock(mutex_);
    if (!output || std::ranges::find(outputs_, output) != outputs_.end()) return;
    std::weak_ptr<CaptureSession> weak = weak_from_this();
    // The weak pointer keeps an output's idle handler from owning the session that owns the
    // output. The handler takes mutex_ before notifying so the pump cannot miss the wake between
    // checking isIdle and starting its wait.
    auto wake = [weak] {
      if (auto self = weak.lock()) {
        std::lock_guard lock(self->mutex_);
        self->changed_.notify_all();
      }
    };
    if (auto video = std::dynamic_pointer_cast<CaptureVideoDataOutput>(output)) video->setIdleHandler(wake);
    if (auto metadata = std::dynamic_pointer_cast<CaptureMetadataOutput>(output)) metadata->setIdleHandler(wake);
    outputs_.push_back(std::move(output));
  }
  changed_.notify_all();
}

std::vector<std::shared_ptr<CaptureOutput>> CaptureSession::outputs() const {
  std::lock_guard lock(mutex_);
  return outputs_;
}

// Called with mutex_ held; returns the first video output only.
std::shared_ptr<CaptureVideoDataOutput> CaptureSession::videoOutputLocked() const {
  for (const auto& output : outputs_)
    if (auto video = std::dynamic_pointer_cast<CaptureVideoDataOutput>(output)) return video;
  return nullptr;
}

// Called with mutex_ held; returns the first metadata output only.
std::shared_ptr<CaptureMetadataOutput> CaptureSession::metadataOutputLocked() const {
  for (const auto& output : outputs_)
    if (auto metadata = std::dynamic_pointer_cast<CaptureMetadataOutput>(output)) return metadata;
  return nullptr;
}

void CaptureSession::startRunning() {
  std::thread previous;
  {
    // Under the list's lock, so that endAll stops every session that starts
    // before it and none starts after it.
    auto& started = startedSessions();
    std::lock_guard listed(started.mutex);
    if (started.ended) return;
    std::lock_guard lock(mutex_);
    // A second start while running returns without telling the observers anything.
    if (running_) return;
    running_ = true;
    previous = std::move(pump_);
    // The new pump keeps this generation; a later stop increments it so this pump exits even if
    // another run has started.
    const auto generation = ++pumpGeneration_;
    pump_ = std::thread([this, generation] { pumpFrames(generation); });
    // Drops expired entries and any earlier entry for this session, so it is listed once.
    std::erase_if(started.sessions, [this](const std::weak_ptr<CaptureSession>& session) {
      const auto held = session.lock();
      return !held || held.get() == this;
    });
    started.sessions.push_back(weak_from_this());
  }
  // Joined after both locks are released, because an old pump needs mutex_ to see that its
  // generation has moved on.
  if (previous.joinable()) previous.join();
  notifyRunning();
}

void CaptureSession::stopRunning() {
  std::thread pump;
  std::vector<std::shared_ptr<CaptureOutput>> outputs;
  {
    std::unique_lock lock(mutex_);
    if (!running_) {
      // A stop under way may still wait for its last frame: this one
      // returns, like it, once that frame is handed over; at once when that
      // stop waits for the queue this one is made on, as it then waits for
      // this very caller.
      changed_.wait(lock, [this] {
        return stopsUnderWay_ == 0 ||
               std::ranges::any_of(handOverQueues_, [](const DispatchQueue& queue) { return queue.isCurrent(); });
      });
      return;
    }
    running_ = false;
    // The pump started with this run ends, whatever starts meanwhile.
    ++pumpGeneration_;
    // Counts stops between here and the end of their handover; a stop that finds the session
    // already stopped waits for this count to reach zero.
    ++stopsUnderWay_;
    pump = std::move(pump_);
    outputs = outputs_;
  }
  changed_.notify_all();
  // Joined outside the lock, since the pump needs mutex_ to notice the new generation and leave
  // its loop.
  if (pump.joinable()) pump.join();
  // The pump gives nothing more; what it gave is on the outputs' queues.
  // Work queued on a serial queue runs in order: once an empty task queued
  // now has run, so has everything queued before it (sync runs it at once
  // when called on that queue).
  for (const auto& output : outputs) {
    // An output without a delegate queue never queues a drain, so there is nothing to wait for.
    const auto queue = output->delegateQueue();
    if (!queue) continue;
    {
      std::lock_guard lock(mutex_);
      // Listing the queue lets a stopRunning called from a task on that queue see isCurrent and
      // return; waiting there would deadlock, since this sync waits for that very task.
      handOverQueues_.push_back(*queue);
    }
    changed_.notify_all();
    queue->sync([] {});
    std::lock_guard lock(mutex_);
    // Removes one copy only, because two stops may wait on the same queue at once.
    handOverQueues_.erase(std::ranges::find(handOverQueues_, *queue));
  }
  {
    std::lock_guard lock(mutex_);
    --stopsUnderWay_;
  }
  changed_.notify_all();
  // Observers hear of the stop only after every queue has finished what the pump handed to it.
  notifyRunning();
}

void CaptureSession::endAll() {
  std::vector<std::shared_ptr<CaptureSession>> running;
  {
    auto& started = startedSessions();
    std::lock_guard listed(started.mutex);
    // Set before collecting the sessions, so any startRunning that takes the list lock afterwards
    // returns at once.
    started.ended = true;
    for (const auto& session : started.sessions)
      if (auto held = session.lock()) running.push_back(std::move(held));
    started.sessions.clear();
  }
  // Stopped after the list lock is released, so starts blocked on that lock are not held up while
  // these stops wait for output queues.
  for (const auto& session : running) session->stopRunning();
}

bool CaptureSession::isRunning() const {
  std::lock_guard lock(mutex_);
  return running_;
}

CaptureSession::ObserverToken CaptureSession::observeRunning(RunningObserver observer) {
  std::lock_guard lock(mutex_);
  // Tokens start at 1 and increase, so each observer gets a distinct one.
  const ObserverToken token = nextToken_++;
  // Kept behind a shared_ptr so notifyRunning can call copies after unlocking, and a removal
  // during a notice does not destroy an observer that is being called.
  runningObservers_.emplace_back(token, std::make_shared<RunningObserver>(std::move(observer)));
  return token;
}

void CaptureSession::removeRunningObserver(ObserverToken token) {
  std::lock_guard lock(mutex_);
  std::erase_if(runningObservers_, [token](const auto& entry) { return entry.first == token; });
}

// Tells the observers whether the session runs now, once per change: a stop
// that ends after a later start has told them it runs tells nothing.
void CaptureSession::notifyRunning() {
  // Recursive, so an observer that starts or stops the session on the same thread can re-enter
  // here and report the new state in turn.
  std::lock_guard told(noticeMutex_);
  std::vector<std::shared_ptr<RunningObserver>> observers;
  bool running;
  {
    std::lock_guard lock(mutex_);
    running = running_;
    // Example: a stop finishing after a later start finds running_ true and toldRunning_ already
    // true, and tells nothing.
    if (running == toldRunning_) return;
    toldRunning_ = running;
    for (const auto& entry : runningObservers_) observers.push_back(entry.second);
  }
  for (const auto& observer : observers) (*observer)(running);
}

// Pulls samples from the first input's source into the video output while
// the session runs. A replay source (no frame interval) waits for the output
// to be idle; a live source keeps its pace and lets the output drop late
// frames. Configuration changes are seen at the next sample.
void CaptureSession::pumpFrames(std::uint64_t generation) {
  std::unique_lock lock(mutex_);
  const auto stopped = [&] { return stopPump_ || generation != pumpGeneration_; };
  auto due = std::chrono::steady_clock::now();
  while (!stopped()) {
    auto output = videoOutputLocked();
    auto metadata = metadataOutputLocked();
    // Only the front input's device source is read.
    std::shared_ptr<FrameSource> source = inputs_.empty() ? nullptr : inputs_.front()->device()->source();
    // exhausted_ remembers a source that returned no sample; the pump then idles until a different
    // source is in front. Nothing resets it, so the same source stays skipped in later runs.
    if ((!output && !metadata) || !source || source == exhausted_ || configurationDepth_ > 0) {
      changed_.wait(lock);
      continue;
    }
    const auto interval = source->frameInterval();
    // A zero interval marks a replay source: the pump waits until both outputs are idle, and the
    // outputs' idle handlers wake it.
    if (interval == std::chrono::nanoseconds::zero()) {
      if ((output && !output->isIdle()) || (metadata && !metadata->isIdle())) {
        changed_.wait(lock);
        continue;
      }
    } else if (std::chrono::steady_clock::now() < due) {
      // Any earlier wakeup loops back and rechecks the session before fetching.
      changed_.wait_until(lock, due);
      continue;
    }
    lock.unlock();
    // Fetched without the lock, so a slow source does not block the session's other calls.
    auto sample = source->nextSample();
    lock.lock();
    if (!sample) {
      exhausted_ = source;
      continue;
    }
    // Pacing runs from the fetch: with a 33 ms interval and a fetch at time t, the next fetch
    // comes no sooner than t + 33 ms.
    due = std::chrono::steady_clock::now() + interval;
    // A sample fetched while a stop or the destructor ran is discarded.
    if (stopped()) break;
    lock.unlock();
    // The metadata output gets a copy and the video output gets the moved sample, so this order
    // matters.
    if (metadata) metadata->recognize(*sample);
    if (output) output->deliver(std::move(*sample));
    lock.lock();
  }
}

void CaptureSession::setRefusesInputs(bool refuses) {
  std::lock_guard lock(mutex_);
  refusesInputs_ = refuses;
}

void CaptureSession::setRefusesVideoOutputs(bool refuses) {
  std::lock_guard lock(mutex_);
  refusesVideoOutputs_ = refuses;
}

void CaptureSession::setRefusesMetadataOutputs(bool refuses) {
  std::lock_guard lock(mutex_);
  refusesMetadataOutputs_ = refuses;
}

void CaptureSession::reportRuntimeError(MediaError error) {
  // The session is stopped before the notification is posted, so receivers find isRunning false;
  // the session must be owned by a shared_ptr for shared_from_this.
  stopRunning();
  NotificationCenter::defaultCenter().post(
      Notification{runtimeErrorNotification, shared_from_this(), this, {{errorKey, std::move(error)}}});
}

void CaptureSession::interrupt(int reason) {
  // Interruption only posts the notification; the session keeps running.
  NotificationCenter::defaultCenter().post(
      Notification{wasInterruptedNotification, shared_from_this(), this, {{interruptionReasonKey, reason}}});
}

void CaptureSession::endInterruption() {
  NotificationCenter::defaultCenter().post(Notification{interruptionEndedNotification, shared_from_this(), this, {}});
}

}  // namespace platform
