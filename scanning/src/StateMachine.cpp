/*
 * Base of the cover state machines: it holds the state, settings and cover view under one mutex
 * and turns each frame's tags into a new state and side effects. handle calls the subclass's
 * handleLocked under the lock, which only queues cover, vibration and resolve calls into an
 * Effects list. Those calls run after the lock is released, and process then stores the new state,
 * posting a change notice to the main queue. Operation counts the calls in progress, so a resolve
 * that fails during one resets the machine only after the call ends.
 */
#include "ombrix/StateMachine.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/SystemSound.h"

#include <chrono>

namespace ombrix {

std::string_view stateName(State state) {
  switch (state) {
    case State::initial: return "initial";
    case State::nothing: return "nothing";
    case State::tracking: return "tracking";
    case State::stall: return "stall";
    case State::transit: return "transit";
    case State::splash: return "splash";
  }
  return "initial";
}

// Times in milliseconds, read through duration() unless setCustomDurations replaces them.
std::int64_t defaultDuration(Duration duration) {
  switch (duration) {
    case Duration::transit: return 400;
    case Duration::stall: return 400;
    case Duration::betweenTracking: return 0;
    case Duration::toSplash: return 250;
    case Duration::fromStallToTrack: return 50;
    case Duration::fromTransitToTrack: return 50;
  }
  return 0;
}

std::int64_t currentTimeMillis() {
  auto sinceEpoch = platform::Clock::current()->now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

StateMachine::StateMachine(std::shared_ptr<CoverResolver> resolver) : coverResolver_(std::move(resolver)) {}

std::shared_ptr<CoverView> StateMachine::coverView() const {
  std::lock_guard lock(mutex_);
  return coverView_;
}
void StateMachine::setCoverView(std::shared_ptr<CoverView> coverView) {
  std::lock_guard lock(mutex_);
  coverView_ = std::move(coverView);
}
std::shared_ptr<CoverResolver> StateMachine::coverResolver() const {
  std::lock_guard lock(mutex_);
  return coverResolver_;
}
void StateMachine::setCoverResolver(std::shared_ptr<CoverResolver> resolver) {
  std::lock_guard lock(mutex_);
  coverResolver_ = std::move(resolver);
}
StateMachine::StateHandler StateMachine::onStateChanged() const {
  std::lock_guard lock(mutex_);
  return onStateChanged_;
}
void StateMachine::setOnStateChanged(StateHandler handler) {
  std::lock_guard lock(mutex_);
  onStateChanged_ = std::move(handler);
}
State StateMachine::initState() const {
  std::lock_guard lock(mutex_);
  return initState_;
}
void StateMachine::setInitState(State state) {
  std::lock_guard lock(mutex_);
  initState_ = state;
}
State StateMachine::currentState() const {
  std::lock_guard lock(mutex_);
  return currentState_;
}
void StateMachine::setCurrentState(State state) {
  std::lock_guard lock(mutex_);
  currentState_ = state;
}
bool StateMachine::isVibrationEnabled() const {
  std::lock_guard lock(mutex_);
  return isVibrationEnabled_;
}
void StateMachine::setVibrationEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  isVibrationEnabled_ = enabled;
}
StateMachine::CustomDurations StateMachine::customDurations() const {
  std::lock_guard lock(mutex_);
  return customDurations_;
}
void StateMachine::setCustomDurations(CustomDurations durations) {
  std::lock_guard lock(mutex_);
  // An empty function falls back to defaultDuration, so setting an empty one still leaves a
  // function for duration() to call.
  customDurations_ = durations ? std::move(durations) : CustomDurations(defaultDuration);
}

// The effects run outside the lock so that calls which take it again, such as a resolve
// completion, are not made while it is held.
State StateMachine::handle(const TagList& tags) {
  Operation operation(*this);
  Effects effects;
  State next;
  {
    std::lock_guard lock(mutex_);
    next = handleLocked(tags, effects);
  }
  run(effects);
  return next;
}

void StateMachine::process(const TagList& tags) {
  Operation operation(*this);
  update(handle(tags));
}

void StateMachine::update(State state) {
  std::lock_guard lock(mutex_);
  updateLocked(state);
}

// The notice runs later on the main queue and reads currentState_ at that moment, so its first
// argument is the state at delivery, which later changes may already have moved past the second.
void StateMachine::updateLocked(State state) {
  if (state != currentState_) {
    std::weak_ptr<StateMachine> weak = weak_from_this();
    // Queued under the lock, so notices keep the order of the changes.
    platform::DispatchQueue::main().async([weak, state] {
      auto self = weak.lock();
      if (!self) return;
      StateHandler handler;
      State current;
      {
        std::lock_guard lock(self->mutex_);
        handler = self->onStateChanged_;
        current = self->currentState_;
      }
      if (handler) handler(current, state);
    });
  }
  currentState_ = state;
}

void StateMachine::reset() {
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    updateLocked(initState_);
    coverCall(effects, [](CoverView& view) { view.closeAll(); });
  }
  run(effects);
}

void StateMachine::resolutionFailed() { reset(); }

// The resolve uses a Quorb with id 0, the given code and empty homographies. The Operation keeps a
// failure reported from inside resolve from being undone by the update to splash that follows: the
// reset comes after that update.
void StateMachine::forceSplashCover(const std::string& code, double proportion) {
  Operation operation(*this);
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    updateLocked(initState_);
    coverCall(effects, [](CoverView& view) { view.closeAll(); });
    vibrateCall(effects);
    coverCall(effects, [mode = CoverMode(InSplash{proportion}), code](CoverView& view) { view.initCover(mode, code); });
    resolveCall(effects, std::make_shared<const Quorb>(0, code, std::vector<double>{}, std::vector<double>{}));
  }
  run(effects);
  update(State::splash);
}

// Nothing is queued without a cover view. The view pointer is captured here, so the call reaches
// the view that was set at queue time.
void StateMachine::coverCall(Effects& effects, std::function<void(CoverView&)> call) const {
  if (!coverView_) return;
  effects.push_back([view = coverView_, call = std::move(call)] { call(*view); });
}

void StateMachine::resolveCall(Effects& effects, std::shared_ptr<const Quorb> quorb) {
  if (!coverResolver_) return;
  std::weak_ptr<StateMachine> weak = weak_from_this();
  CoverResolver::Completion completion = [weak, quorb](std::shared_ptr<const Cover> cover) {
    auto self = weak.lock();
    if (!self) return;
    if (cover) {
      if (auto view = self->coverView()) {
        view->set(cover->templateHTML(), cover->jsonDesign(), cover->jsonBindings(), cover->jsonSources(),
                  quorb->vxcode());
      }
      return;
    }
    {
      // A resolver that answers during one of the machine's operations (at
      // once, from inside `resolve`) would otherwise be overwritten by that
      // operation's own state update: the reset waits for its end.
      std::lock_guard lock(self->mutex_);
      // For example, a resolver that answers null at once from within process sees operations_ at
      // 2 (process and handle). The flag is set, and the reset runs when process's Operation ends,
      // after update has stored the state.
      if (self->operations_ > 0) {
        self->failedDuringOperation_ = true;
        return;
      }
    }
    self->resolutionFailed();
  };
  effects.push_back([resolver = coverResolver_, quorb, completion = std::move(completion)] {
    resolver->resolve(quorb, completion);
  });
}

void StateMachine::vibrateCall(Effects& effects) const {
  if (!isVibrationEnabled_) return;
  effects.push_back([] { platform::AudioServicesPlayAlertSound(platform::kSystemSoundID_Vibrate); });
}

std::int64_t StateMachine::duration(Duration which) const { return customDurations_(which); }

void StateMachine::run(const Effects& effects) {
  for (const auto& effect : effects) effect();
}

StateMachine::Operation::Operation(StateMachine& machine) : machine_(machine) {
  std::lock_guard lock(machine_.mutex_);
  ++machine_.operations_;
}

// Only the outermost Operation acts on the flag, clearing it and then calling resolutionFailed
// outside the lock.
StateMachine::Operation::~Operation() {
  bool failed;
  {
    std::lock_guard lock(machine_.mutex_);
    failed = --machine_.operations_ == 0 && machine_.failedDuringOperation_;
    if (failed) machine_.failedDuringOperation_ = false;
  }
  if (failed) machine_.resolutionFailed();
}

}  // namespace ombrix
