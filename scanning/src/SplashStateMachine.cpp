/*
 * Sends the first tag it sees straight to a splash cover, without tracking it on the picture. From
 * nothing, a Quorb at the front of the frame triggers a vibration, opens a splash cover sized by
 * splashProportion_ and is resolved. forceSplash acts only when it is given a code.
 */
#include "ombrix/SplashStateMachine.h"

namespace ombrix {

std::shared_ptr<SplashStateMachine> SplashStateMachine::create(std::shared_ptr<CoverResolver> with,
                                                               StateHandler stateHandler) {
  std::shared_ptr<SplashStateMachine> machine(new SplashStateMachine(std::move(with)));
  machine->setOnStateChanged(std::move(stateHandler));
  return machine;
}

double SplashStateMachine::splashProportion() const {
  std::lock_guard lock(mutex_);
  return splashProportion_;
}

void SplashStateMachine::setSplashProportion(double proportion) {
  std::lock_guard lock(mutex_);
  splashProportion_ = proportion;
}

State SplashStateMachine::handleLocked(const TagList& tags, Effects& effects) {
  switch (currentStateLocked()) {
    case State::initial: return State::nothing;
    case State::nothing: return handleNothing(tags, effects);
    // Tracking, stall and transit are never entered here, and splash holds until the state is set
    // from outside.
    default: return currentStateLocked();
  }
}

State SplashStateMachine::handleNothing(const TagList& tags, Effects& effects) {
  auto quorb = tags.empty() ? nullptr : std::dynamic_pointer_cast<const Quorb>(tags.front());
  if (!quorb) return State::nothing;
  vibrateCall(effects);
  coverCall(effects, [mode = CoverMode(InSplash{splashProportion_}), code = quorb->vxcode()](CoverView& view) {
    view.initCover(mode, code);
  });
  resolveCall(effects, quorb);
  return State::splash;
}

void SplashStateMachine::forceSplash(const std::optional<std::string>& forVxcode) {
  if (!forVxcode) return;
  forceSplashCover(*forVxcode, splashProportion());
}

}  // namespace ombrix
