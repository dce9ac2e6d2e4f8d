/*
 * Runs the camera behind a view. create builds the view with a deleter that destroys it on the
 * main thread, then setUp adds the picture and blur subviews, registers session and app notices,
 * checks camera permission and queues configureSession on the session queue. Owners call
 * startRunning and stopRunning from any thread: each records the last ask in asked_ and queues
 * runAsAsked, so the session follows the last ask. The session's running notices set running_, and
 * state() combines both values. Frames and metadata arrive on the output queue and go to the
 * delegates, which are read under mutex_ like the device input.
 */
#include "ombrix/CaptureView.h"

#include "SystemLog.h"
#include "platform/foundation/SystemInfo.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace ombrix {

using platform::CaptureDevicePosition;
using detail::systemLog;

namespace {

constexpr std::chrono::duration<double> kBlurDuration{0.2};
// Error code of a runtime error after which the session is asked to run again instead of being
// left stopped.
constexpr int kMediaServicesWereReset = -11819;

// Checks the text as UTF-8. The lead byte decides how many continuation bytes follow, from 0 to 3.
// Lead bytes 0xC0 and 0xC1, stray continuation bytes and bytes above 0xF4 all count as invalid,
// and each needed continuation byte must be present and of the form 10xxxxxx.
bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t extra = c < 0x80                        ? 0
                              : (c & 0xE0) == 0xC0 && c >= 0xC2 ? 1
                              : (c & 0xF0) == 0xE0              ? 2
                              : (c & 0xF8) == 0xF0 && c <= 0xF4 ? 3
                                                                : 4;
    // An extra of 4 marks an invalid lead byte. Otherwise the lead byte and its continuations need
    // extra + 1 bytes left; for example, a 3-byte lead (extra 2) with only two bytes left fails.
    if (extra == 4 || text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

// Chooses the capture preset from the hardware model text. Models in the first list get 640x480
// and those in the second get 1920x1080. Any other model, and text that is not valid UTF-8, gets
// 1280x720. Matching is exact, so a model text with extra characters falls to the default.
platform::SessionPreset preferredSessionPreset(std::string_view machine) {
  static constexpr std::array<std::string_view, 13> vga = {"iPod5,1",   "iPod7,1",   "iPod9,1",   "iPhone3,1", "iPhone3,2",
                                                           "iPhone3,3", "iPhone4,1", "iPhone5,1", "iPhone5,2", "iPhone5,3",
                                                           "iPhone5,4", "iPhone6,1", "iPhone6,2"};
  static constexpr std::array<std::string_view, 12> fullHd = {"iPad7,1", "iPad7,2", "iPad7,3", "iPad7,4",
                                                              "iPad8,1", "iPad8,2", "iPad8,3", "iPad8,4",
                                                              "iPad8,5", "iPad8,6", "iPad8,7", "iPad8,8"};
  if (!isValidUtf8(machine)) return platform::SessionPreset::hd1280x720;
  if (std::ranges::find(vga, machine) != vga.end()) return platform::SessionPreset::vga640x480;
  if (std::ranges::find(fullHd, machine) != fullHd.end()) return platform::SessionPreset::hd1920x1080;
  return platform::SessionPreset::hd1280x720;
}

// Uses the running device's model; configureSession calls this on every configuration.
platform::SessionPreset preferredSessionPreset() { return preferredSessionPreset(platform::SystemInfo::hardwareModel()); }

namespace {

// A view belongs to the main thread, but the session queue's work holds the
// camera view for a moment: whichever thread lets go last, the view is
// destroyed on the main thread.
void destroyOnMainThread(CaptureView* view) {
  if (platform::DispatchQueue::main().isCurrent()) {
    delete view;
    return;
  }
  platform::DispatchQueue::main().async([view] { delete view; });
}

}  // namespace

// The custom deleter makes the last owner's release end on the main thread. setUp runs only after
// the shared pointer exists, because it takes weak references to the view.
std::shared_ptr<CaptureView> CaptureView::create(platform::Rect frame) {
  std::shared_ptr<CaptureView> view(new CaptureView(frame), destroyOnMainThread);
  view->setUp();
  return view;
}

// The configuration is in place before setUp queues the session
// configuration that reads it.
std::shared_ptr<CaptureView> CaptureView::create(CaptureViewConfiguration configuration) {
  std::shared_ptr<CaptureView> view(new CaptureView(platform::Rect{}, std::move(configuration)), destroyOnMainThread);
  view->setUp();
  return view;
}

CaptureView::CaptureView(platform::Rect frame, CaptureViewConfiguration configuration)
    : View(frame), configuration_(std::move(configuration)) {}

// Unregisters every notice handler added in setUp, and the running observer if one was set.
CaptureView::~CaptureView() {
  for (auto token : notificationTokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
  if (runningObserver_) captureSession_->removeRunningObserver(*runningObserver_);
}

// Needs the view to be owned by a shared pointer already, which both create functions guarantee;
// shared_from_this throws otherwise.
std::weak_ptr<CaptureView> CaptureView::weakSelf() { return std::static_pointer_cast<CaptureView>(shared_from_this()); }

// Runs once from create. Every closure registered here captures a weak pointer, so a notice that
// arrives after the view is gone does nothing.
void CaptureView::setUp() {
  setBackgroundColor(platform::Color::white(0, 0.95));
  captureView_->setBackgroundColor(platform::Color::clear());
  // Both subviews fill the view; the blur view is added second, so it lies above the camera
  // picture.
  for (const std::shared_ptr<platform::View>& subview : {captureView_, std::static_pointer_cast<platform::View>(blurView_)}) {
    subview->setTranslatesAutoresizingMaskIntoConstraints(false);
    subview->setLayoutRule(platform::LayoutRule::fillSuperview);
    addSubview(subview);
  }

  auto& center = platform::NotificationCenter::defaultCenter();
  const auto weak = weakSelf();
  // The session's address limits the session notices to this view's session; the app notice below
  // passes null and so accepts any sender.
  const void* session = captureSession_.get();
  notificationTokens_.push_back(center.addObserver(platform::CaptureSession::runtimeErrorNotification, session,
                                                   [weak](const platform::Notification& notification) {
                                                     if (auto self = weak.lock()) self->sessionRuntimeErrorWithNotification(notification);
                                                   }));
  // An interruption is only logged, and its reason is logged only when it is stored as an int.
  notificationTokens_.push_back(center.addObserver(
      platform::CaptureSession::wasInterruptedNotification, session, [](const platform::Notification& notification) {
        auto reason = notification.userInfo.find(platform::CaptureSession::interruptionReasonKey);
        if (reason == notification.userInfo.end()) return;
        if (const int* value = std::any_cast<int>(&reason->second))
          systemLog("Capture session was interrupted with reason " + std::to_string(*value));
      }));
  // When an interruption ends, the camera is asked to run again, as it is whenever the app becomes
  // active. startRunning queues nothing if run is already the last ask.
  notificationTokens_.push_back(
      center.addObserver(platform::CaptureSession::interruptionEndedNotification, session, [weak](const platform::Notification&) {
        systemLog("Capture session interruption ended");
        if (auto self = weak.lock()) self->startRunning();
      }));
  notificationTokens_.push_back(center.addObserver(platform::Application::didBecomeActiveNotification, nullptr,
                                                   [weak](const platform::Notification&) {
                                                     if (auto self = weak.lock()) self->startRunning();
                                                   }));

  runningObserver_ = captureSession_->observeRunning([weak](bool running) {
    if (auto self = weak.lock()) self->runningStateChanged(running);
  });

  // Authorized needs nothing more. Restricted or denied marks the view notAuthorized at once, so
  // the queued configureSession returns without touching the session.
  switch (platform::CaptureDevice::authorizationStatus()) {
    case platform::CaptureAuthorizationStatus::authorized: break;
    case platform::CaptureAuthorizationStatus::notDetermined: {
      // The configuration waits for the user's answer.
      captureSessionQueue_.suspend();
      // Runs once the user answers. A refusal sets notAuthorized before the queue resumes, so the
      // configuration that waited then sees it and returns.
      platform::CaptureDevice::requestAccess([weak, queue = captureSessionQueue_](bool granted) {
        if (!granted)
          if (auto self = weak.lock()) self->status_ = Status::notAuthorized;
        queue.resume();
      });
      break;
    }
    case platform::CaptureAuthorizationStatus::restricted:
    case platform::CaptureAuthorizationStatus::denied: status_ = Status::notAuthorized; break;
  }

  // Queued after the permission handling, so with a suspended queue it waits for the answer.
  configure();

  // The preview fills the view while keeping the picture's aspect, cropping the overflow;
  // layoutSubviews keeps its frame and orientation current.
  videoPreviewLayer_.session = captureSession_;
  videoPreviewLayer_.connectionVideoOrientation = orientationFromStatusBar();
  videoPreviewLayer_.videoGravity = "resizeAspectFill";
  videoPreviewLayer_.frame = frame();
}

void CaptureView::configure() {
  captureSessionQueue_.async([weak = weakSelf()] {
    if (auto self = weak.lock()) self->configureSession();
  });
}

// Returns the first device found at the position, trying the types in the listed order; returns
// null when none exists there.
std::shared_ptr<platform::CaptureDevice> CaptureView::captureDevice(CaptureDevicePosition position) {
  using Type = platform::CaptureDeviceType;
  for (Type type : {Type::builtInTripleCamera, Type::builtInTrueDepthCamera, Type::builtInDualCamera, Type::builtInWideAngleCamera})
    if (auto device = platform::CaptureDevice::defaultDevice(type, position)) return device;
  return nullptr;
}

// On the session queue. Only a pending or already successful view is configured; notAuthorized or
// error returns at once. Each failure commits the open configuration before marking error, so
// begin and commit stay paired. A missing device fails without a log line.
void CaptureView::configureSession() {
  if (status_ != Status::pending && status_ != Status::success) return;
  auto& session = *captureSession_;
  session.beginConfiguration();
  session.setSessionPreset(preferredSessionPreset());
  auto fail = [&](const std::string& message) {
    if (!message.empty()) systemLog(message);
    session.commitConfiguration();
    status_ = Status::error;
  };
  auto device = captureDevice(configuration_.initialCameraPosition);
  if (!device) return fail({});
  auto input = platform::CaptureDeviceInput::make(device);
  if (!input) return fail("Failed add input to the session : " + input.error().message);
  if (!session.canAddInput(*input)) return fail("The capture view doesn't accept input.");
  session.addInput(*input);
  {
    std::lock_guard lock(mutex_);
    // Taken under the lock because input() reads it from other threads for the torch, position and
    // zoom calls.
    captureDeviceInput_ = *input;
  }
  if (!session.canAddOutput(captureOutput_)) return fail("The capture view doesn't accept output.");
  // The format matches Frame, which reads plane 0 as luminance and plane 1 as chrominance.
  captureOutput_->setPixelFormatType(platform::kPixelFormat420YpCbCr8BiPlanarFullRange);
  captureOutput_->setSampleBufferDelegate(
      [weak = weakSelf()](const platform::SampleBuffer& sample) {
        if (auto self = weak.lock()) self->didOutput(sample);
      },
      captureOutputQueue_);
  session.addOutput(captureOutput_);
  // The metadata output is added only when the configuration names object types; its results
  // arrive on the same output queue as the frames.
  if (configuration_.metadataObjectTypes) {
    auto metadata = metadataCaptureOutput();
    if (!session.canAddOutput(metadata)) return fail("The capture view doesn't accept metadata output.");
    session.addOutput(metadata);
    metadata->setMetadataObjectTypes(*configuration_.metadataObjectTypes);
    metadata->setMetadataObjectsDelegate(
        [weak = weakSelf()](const std::vector<platform::MetadataObject>& objects) {
          if (auto self = weak.lock()) self->didOutput(objects);
        },
        captureOutputQueue_);
  }
  session.commitConfiguration();
  status_ = Status::success;
  // The camera starts by itself unless its owner asked first; then it is as
  // last asked.
  Asked nothing = Asked::nothing;
  // If asked_ is still nothing, it becomes run; if the owner already asked run or stop, that ask
  // stands. runAsAsked then carries out whichever ask it is, so a stop asked before configuration
  // leaves the new session stopped.
  asked_.compare_exchange_strong(nothing, Asked::run);
  runAsAsked(asked_.load());
}

// Created on first use, under the lock; later calls return the same output.
std::shared_ptr<platform::CaptureMetadataOutput> CaptureView::metadataCaptureOutput() {
  std::lock_guard lock(mutex_);
  if (!metadataCaptureOutput_) metadataCaptureOutput_ = std::make_shared<platform::CaptureMetadataOutput>();
  return metadataCaptureOutput_;
}

std::weak_ptr<CaptureViewMetadataDelegate> CaptureView::metadataDelegate() const {
  std::lock_guard lock(mutex_);
  return metadataDelegate_;
}

void CaptureView::setMetadataDelegate(std::weak_ptr<CaptureViewMetadataDelegate> delegate) {
  std::lock_guard lock(mutex_);
  metadataDelegate_ = std::move(delegate);
}

std::weak_ptr<CaptureViewDelegate> CaptureView::captureViewDelegate() const {
  std::lock_guard lock(mutex_);
  return captureViewDelegate_;
}

void CaptureView::setCaptureViewDelegate(std::weak_ptr<CaptureViewDelegate> delegate) {
  std::lock_guard lock(mutex_);
  captureViewDelegate_ = std::move(delegate);
}

std::shared_ptr<platform::CaptureDeviceInput> CaptureView::input() const {
  std::lock_guard lock(mutex_);
  return captureDeviceInput_;
}

// Combines the last ask with the session's reported state. Run and running gives started, and run
// without running gives starting. Otherwise, running gives stopping and not running gives stopped.
// Nothing asked counts as not run.
CaptureView::State CaptureView::state() const {
  const bool running = running_.load();
  if (asked_.load() == Asked::run) return running ? State::started : State::starting;
  return running ? State::stopping : State::stopped;
}

// Callable from any thread. If run is already the last ask, the completion gets the current state
// at once on the calling thread and nothing is queued. Otherwise the ask switches to run, the
// session queue starts the camera, and then the main thread lifts the blur and calls the
// completion.
void CaptureView::startRunning(std::function<void(State)> completion) {
  Asked current = asked_.load();
  // A failed compare-exchange reloads current with another thread's ask, so a concurrent run is
  // seen and not queued twice.
  do {
    if (current == Asked::run) {
      if (completion) completion(state());
      return;
    }
  } while (!asked_.compare_exchange_weak(current, Asked::run));
  captureSessionQueue_.async([weak = weakSelf(), completion = std::move(completion)] {
    auto self = weak.lock();
    if (!self) return;
    self->runAsAsked(Asked::run);
    platform::DispatchQueue::main().async([weak, completion] {
      auto self = weak.lock();
      if (!self) return;
      // A stop asked just before may have covered a picture that never
      // stopped.
      if (self->state() == State::started) self->liftBlur();
      if (completion) completion(self->state());
    });
  });
}

// Covers the picture with the blur on the main thread straight away, then has the session queue
// stop the session. Asking stop while stop is already the last ask does nothing.
void CaptureView::stopRunning() {
  Asked current = asked_.load();
  do {
    if (current == Asked::stop) return;
  } while (!asked_.compare_exchange_weak(current, Asked::stop));
  // Nothing was asked before: the camera never ran, and will not start by
  // itself once configured.
  if (current == Asked::nothing) return;
  const auto weak = weakSelf();
  platform::DispatchQueue::main().async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->blurView_->setHidden(false);
    platform::View::animate(kBlurDuration, [&] { self->blurView_->setAlpha(1); });
  });
  captureSessionQueue_.async([weak] {
    if (auto self = weak.lock()) self->runAsAsked(Asked::stop);
  });
}

// On the session queue, for an ask: every ask queues it after it is made,
// and it does what was asked only while that is still the last ask. So the
// last one to run does the last ask, whatever ran or was reported between.
void CaptureView::runAsAsked(Asked ask) {
  // An older ask whose turn comes after a newer one does nothing. For example, if run and then
  // stop are queued quickly, the run call sees stop and returns, and the stop call stops the
  // session.
  if (asked_.load() != ask) return;
  if (ask != Asked::run) {
    // Stopping is skipped unless the session was configured successfully.
    if (status_ == Status::success) captureSession_->stopRunning();
    return;
  }
  // Before each start the zoom goes back to 1.0; a failed lock is only logged and the start still
  // happens.
  if (auto input = this->input()) {
    const auto& device = input->device();
    if (auto locked = device->lockForConfiguration()) {
      device->setVideoZoomFactor(1.0);
      device->unlockForConfiguration();
    } else {
      systemLog("Failed lock device to reset zoom factor: " + locked.error().message);
    }
  }
  if (status_ == Status::success) captureSession_->startRunning();
}

// The session's notices tell whether it runs; what was asked is asked_.
void CaptureView::runningStateChanged(bool running) {
  // Called from the session's observer. A stop needs nothing more here, because stopRunning
  // already covered the picture.
  running_ = running;
  if (!running) return;
  platform::DispatchQueue::main().async([weak = weakSelf()] {
    auto self = weak.lock();
    if (!self) return;
    // The last ask may have turned to stop before this runs; the blur then stays.
    if (self->state() != State::started) {
      systemLog("Failed start camera!");
      return;
    }
    self->liftBlur();
  });
}

// Main thread only. Nothing happens when the blur is already hidden or transparent.
void CaptureView::liftBlur() {
  if (blurView_->isHidden() || blurView_->alpha() == 0) return;
  platform::View::animate(
      kBlurDuration, [&] { blurView_->setAlpha(0); },
      [weak = weakSelf()](bool) {
        // Unless a stop covered the picture again meanwhile.
        if (auto self = weak.lock(); self && self->blurView_->alpha() == 0) self->blurView_->setHidden(true);
      });
}

// Status bar values 2 to 4 are taken over unchanged; any other value gives portrait.
platform::CaptureVideoOrientation CaptureView::orientationFromStatusBar() {
  const auto raw = static_cast<int>(platform::Application::statusBarOrientation());
  return raw >= 2 && raw <= 4 ? static_cast<platform::CaptureVideoOrientation>(raw) : platform::CaptureVideoOrientation::portrait;
}

void CaptureView::layoutSubviews() {
  View::layoutSubviews();
  videoPreviewLayer_.frame = frame();
  // Stored in videoOrientation_ and read back from it for the preview connection, so both hold the
  // same value.
  videoOrientation_ = orientationFromStatusBar();
  videoPreviewLayer_.connectionVideoOrientation = videoOrientation_.load();
}

platform::CaptureVideoPreviewLayer CaptureView::videoPreviewLayer() const { return videoPreviewLayer_; }

namespace {

// Gives front only when the current device is at the back; any other position, or no input, gives
// back.
CaptureDevicePosition otherPosition(const std::shared_ptr<platform::CaptureDeviceInput>& input) {
  return input && input->device()->position() == CaptureDevicePosition::back ? CaptureDevicePosition::front
                                                                              : CaptureDevicePosition::back;
}

}  // namespace

// True when a device exists at the other position; it does not check whether an input could be
// made for it.
bool CaptureView::isSwitchCameraPositionAvalaible() const { return captureDevice(otherPosition(input())) != nullptr; }

CaptureDevicePosition CaptureView::cameraPosition() const {
  auto current = input();
  return current ? current->device()->position() : CaptureDevicePosition::unspecified;
}

// Runs on the session queue, inside one configuration, and removes the current input before adding
// the new one. If no device is at the other position, nothing changes and the completion gets
// unspecified. If a device exists but its input cannot be made, the view is left with no input and
// also reports unspecified. Mirroring is set on the main thread before the completion, and is true
// only for front.
void CaptureView::switchCameraPosition(std::function<void(CaptureDevicePosition)> completion) {
  captureSessionQueue_.async([weak = weakSelf(), completion = std::move(completion)] {
    auto self = weak.lock();
    if (!self) return;
    auto& session = *self->captureSession_;
    const auto current = self->input();
    CaptureDevicePosition position = otherPosition(current);
    session.beginConfiguration();
    if (auto device = captureDevice(position)) {
      if (current) session.removeInput(current);
      auto input = platform::CaptureDeviceInput::make(device);
      std::shared_ptr<platform::CaptureDeviceInput> added;
      if (input) {
        added = *input;
        session.addInput(added);
      } else {
        position = CaptureDevicePosition::unspecified;
      }
      std::lock_guard lock(self->mutex_);
      self->captureDeviceInput_ = added;
    } else {
      position = CaptureDevicePosition::unspecified;
    }
    session.commitConfiguration();
    platform::DispatchQueue::main().async([weak, position, completion] {
      if (auto self = weak.lock()) self->isMirroring_ = position == CaptureDevicePosition::front;
      if (completion) completion(position);
    });
  });
}

bool CaptureView::hasTorch() const {
  auto current = input();
  return current && current->device()->hasTorch();
}

bool CaptureView::isTorchOn() const {
  auto current = input();
  return current && current->device()->hasTorch() && current->device()->torchMode() == platform::TorchMode::on;
}

// Returns whether the torch is on afterwards. It is false without a torch, when the device cannot
// be locked, or after turning the torch off, and true only when full level was set.
bool CaptureView::tooggleTorch() {
  auto current = input();
  if (!current || !current->device()->hasTorch()) return false;
  const auto& device = current->device();
  if (!device->lockForConfiguration()) return false;
  if (device->torchMode() == platform::TorchMode::on) {
    device->setTorchMode(platform::TorchMode::off);
    device->unlockForConfiguration();
    return false;
  }
  const bool on = device->setTorchModeOnWithLevel(1.0f).has_value();
  device->unlockForConfiguration();
  return on;
}

// On the output queue. Every frame is tagged portrait whatever the device orientation, and a
// sample without a pixel buffer is dropped.
void CaptureView::didOutput(const platform::SampleBuffer& sample) {
  auto frame = Frame::make(platform::CaptureVideoOrientation::portrait, sample);
  if (!frame) return;
  if (auto delegate = captureViewDelegate().lock()) delegate->captureView(*this, *frame);
}

void CaptureView::didOutput(const std::vector<platform::MetadataObject>& objects) {
  if (auto delegate = metadataDelegate().lock()) delegate->captureView(*this, objects);
}

// Stops the camera first. If the error carries kMediaServicesWereReset, run is asked right after,
// so the session queue runs the stop and then the start in that order. Any other error leaves the
// camera stopped.
void CaptureView::sessionRuntimeErrorWithNotification(const platform::Notification& notification) {
  systemLog("Error capture session ! " + notification.name);
  stopRunning();
  auto entry = notification.userInfo.find(platform::CaptureSession::errorKey);
  if (entry == notification.userInfo.end()) return;
  const auto* error = std::any_cast<platform::MediaError>(&entry->second);
  if (!error) return;
  systemLog("Capture session runtime error: " + std::to_string(error->code) + " " + error->message);
  if (error->code == kMediaServicesWereReset) startRunning();
}

}  // namespace ombrix
