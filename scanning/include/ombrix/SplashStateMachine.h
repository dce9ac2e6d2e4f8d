#pragma once
// Shows a cover straight in the parked layout: the first tag seen after a
// reset gets a parked cover and a resolution, then the machine stays in
// splash until it is reset. A cover can also be forced for a code.

#include "ombrix/StateMachine.h"

#include <optional>
#include <string>

namespace ombrix {

class SplashStateMachine : public StateMachine {
 public:
  static std::shared_ptr<SplashStateMachine> create(std::shared_ptr<CoverResolver> with,
                                                    StateHandler stateHandler = {});

  double splashProportion() const;
  void setSplashProportion(double proportion);

  // With a code: every cover closed, a parked cover for the code, resolved.
  // Without one: nothing.
  void forceSplash(const std::optional<std::string>& forVxcode);

 protected:
  using StateMachine::StateMachine;
  State handleLocked(const TagList& tags, Effects& effects) override;

 private:
  State handleNothing(const TagList& tags, Effects& effects);

  double splashProportion_ = 0.9;
};

}  // namespace ombrix
