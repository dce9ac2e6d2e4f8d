#pragma once
// Follows one tag at a time: the first tag seen gets a cover on it and a
// resolution; the cover follows the tag, stalls in place when the tag is
// lost, then moves to the parked layout and stays parked until a reset.

#include "ombrix/StateMachine.h"

#include <optional>
#include <string>

namespace ombrix {

class MonoTagStateMachine : public StateMachine {
 public:
  static std::shared_ptr<MonoTagStateMachine> create(std::shared_ptr<CoverResolver> with,
                                                     StateHandler stateHandler = {});

  double splashProportion() const;
  void setSplashProportion(double proportion);

  // Main thread. With a code: every cover closed, a parked cover for the
  // code, resolved. Without: parks the followed tag's cover (tracking, stall
  // or transit only).
  void forceSplash(const std::optional<std::string>& forVxcode);

 protected:
  using StateMachine::StateMachine;
  State handleLocked(const TagList& tags, Effects& effects) override;

 private:
  State handleNothing(const TagList& tags, Effects& effects);
  State handleTracking(const TagList& tags, Effects& effects);
  State handleStall(const TagList& tags, Effects& effects);
  State handleTransit(const TagList& tags, Effects& effects);
  // The frame's element that is the followed tag, if any.
  std::shared_ptr<const Quorb> followed(const TagList& tags) const;
  void moveOnto(const Quorb& quorb, Duration duration, Effects& effects) const;
  void park(std::int64_t milliseconds, Effects& effects) const;

  double splashProportion_ = 0.9;
  std::int64_t stallStartTime_ = 0;
  std::int64_t transitStartTime_ = 0;
  std::optional<std::string> currentVxcode_;
};

}  // namespace ombrix
