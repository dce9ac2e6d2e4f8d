#pragma once
// One cover per detected tag: a new tag gets a cover on it and a
// resolution, the cover follows its tag, and a cover whose tag has been
// missing for the stall time is hidden and forgotten. Never parks covers.

#include "ombrix/StateMachine.h"

#include <string>
#include <vector>

namespace ombrix {

class MultiTagStateMachine : public StateMachine {
 public:
  // A tag that has a cover. `stallStartTime` is -1 while the tag was seen by
  // the latest frame pass, otherwise when its absence started to count.
  struct DisplayedQuorb {
    std::string vxcode;
    std::int64_t stallStartTime = -1;
  };

  static std::shared_ptr<MultiTagStateMachine> create(std::shared_ptr<CoverResolver> with,
                                                      StateHandler stateHandler = {});

  // The tags that have a cover, in the order they came.
  std::vector<DisplayedQuorb> displayedQuorbs() const;

 protected:
  using StateMachine::StateMachine;
  State handleLocked(const TagList& tags, Effects& effects) override;

 private:
  std::vector<DisplayedQuorb> displayedQuorbs_;
};

}  // namespace ombrix
