/*
 * Follows one tag at a time and moves a single cover with it through nothing, tracking, stall,
 * transit and splash. The base class calls handleLocked under its mutex once per frame. Each
 * handler returns the next state and queues cover, vibration and resolve calls into effects.
 * currentVxcode_ is set when a tag is picked up and is the code that later frames must show. The
 * stall and transit start times measure the way from losing the tag to the splash.
 */
#include "ombrix/MonoTagStateMachine.h"

namespace ombrix {

std::shared_ptr<MonoTagStateMachine> MonoTagStateMachine::create(std::shared_ptr<CoverResolver> with,
                                                                 StateHandler stateHandler) {
  std::shared_ptr<MonoTagStateMachine> machine(new MonoTagStateMachine(std::move(with)));
  machine->setOnStateChanged(std::move(stateHandler));
  return machine;
}

double MonoTagStateMachine::splashProportion() const {
  std::lock_guard lock(mutex_);
  return splashProportion_;
}

void MonoTagStateMachine::setSplashProportion(double proportion) {
  std::lock_guard lock(mutex_);
  splashProportion_ = proportion;
}

// Initial only moves to nothing, so a tag is picked up one frame later at the earliest; splash
// keeps its state.
State MonoTagStateMachine::handleLocked(const TagList& tags, Effects& effects) {
  switch (currentStateLocked()) {
    case State::initial: return State::nothing;
    case State::nothing: return handleNothing(tags, effects);
    case State::tracking: return handleTracking(tags, effects);
    case State::stall: return handleStall(tags, effects);
    case State::transit: return handleTransit(tags, effects);
    case State::splash: return State::splash;
  }
  return State::splash;
}

// Returns the first Quorb carrying currentVxcode_, or null when there is none or no code is
// followed yet.
std::shared_ptr<const Quorb> MonoTagStateMachine::followed(const TagList& tags) const {
  if (!currentVxcode_) return nullptr;
  for (const auto& tag : tags) {
    auto quorb = std::dynamic_pointer_cast<const Quorb>(tag);
    if (quorb && quorb->vxcode() == *currentVxcode_) return quorb;
  }
  return nullptr;
}

void MonoTagStateMachine::moveOnto(const Quorb& quorb, Duration which, Effects& effects) const {
  coverCall(effects, [mode = CoverMode(OnQuorb{quorb.homographyInView()}), code = quorb.vxcode(),
                      ms = duration(which)](CoverView& view) { view.set(mode, code, ms); });
}

void MonoTagStateMachine::park(std::int64_t milliseconds, Effects& effects) const {
  coverCall(effects, [mode = CoverMode(InSplash{splashProportion_}), code = currentVxcode_.value_or(""),
                      milliseconds](CoverView& view) { view.set(mode, code, milliseconds); });
}

// Only the first tag of the frame is looked at; if it is a Quorb, its code becomes the followed
// one.
State MonoTagStateMachine::handleNothing(const TagList& tags, Effects& effects) {
  auto quorb = tags.empty() ? nullptr : std::dynamic_pointer_cast<const Quorb>(tags.front());
  if (!quorb) return State::nothing;
  currentVxcode_ = quorb->vxcode();
  vibrateCall(effects);
  coverCall(effects, [mode = CoverMode(OnQuorb{quorb->homographyInView()}), code = quorb->vxcode()](CoverView& view) {
    view.initCover(mode, code);
  });
  resolveCall(effects, quorb);
  return State::tracking;
}

State MonoTagStateMachine::handleTracking(const TagList& tags, Effects& effects) {
  if (auto quorb = followed(tags)) {
    moveOnto(*quorb, Duration::betweenTracking, effects);
    return State::tracking;
  }
  stallStartTime_ = currentTimeMillis();
  return State::stall;
}

State MonoTagStateMachine::handleStall(const TagList& tags, Effects& effects) {
  if (auto quorb = followed(tags)) {
    moveOnto(*quorb, Duration::fromStallToTrack, effects);
    return State::tracking;
  }
  if (!currentVxcode_) return State::stall;
  // With defaultDuration's values, a stall begun at 1000 ms holds on a frame at 1399 and turns to
  // transit at 1400, parking the cover over 250 ms.
  if (currentTimeMillis() < stallStartTime_ + duration(Duration::stall)) return State::stall;
  transitStartTime_ = currentTimeMillis();
  park(duration(Duration::toSplash), effects);
  return State::transit;
}

State MonoTagStateMachine::handleTransit(const TagList& tags, Effects& effects) {
  if (auto quorb = followed(tags)) {
    moveOnto(*quorb, Duration::fromTransitToTrack, effects);
    return State::tracking;
  }
  if (!currentVxcode_) return State::transit;
  // With defaultDuration's 400 ms, a transit begun at 1400 ends on a frame at 1800 or later,
  // parking the cover at once.
  if (currentTimeMillis() < transitStartTime_ + duration(Duration::transit)) return State::transit;
  park(0, effects);
  return State::splash;
}

// Without a code, only a machine following one in tracking, stall or transit goes to splash; the
// park runs after the lock is let go.
void MonoTagStateMachine::forceSplash(const std::optional<std::string>& forVxcode) {
  if (forVxcode) {
    forceSplashCover(*forVxcode, splashProportion());
    return;
  }
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    auto state = currentStateLocked();
    if (!currentVxcode_ || (state != State::tracking && state != State::stall && state != State::transit)) return;
    updateLocked(State::splash);
    park(duration(Duration::toSplash), effects);
  }
  run(effects);
}

}  // namespace ombrix
