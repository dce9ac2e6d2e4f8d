/*
 * Keeps a cover on every tag in view at once, each tracked by its own entry in displayedQuorbs_.
 * Each frame, handleLocked first ages the entries and hides those missing too long. It then moves
 * the cover of each tag it sees, or creates and resolves a cover for a new one. The state is only
 * nothing or tracking, depending on whether any entry is left.
 */
#include "ombrix/MultiTagStateMachine.h"

#include <algorithm>

namespace ombrix {

std::shared_ptr<MultiTagStateMachine> MultiTagStateMachine::create(std::shared_ptr<CoverResolver> with,
                                                                   StateHandler stateHandler) {
  std::shared_ptr<MultiTagStateMachine> machine(new MultiTagStateMachine(std::move(with)));
  machine->setOnStateChanged(std::move(stateHandler));
  return machine;
}

std::vector<MultiTagStateMachine::DisplayedQuorb> MultiTagStateMachine::displayedQuorbs() const {
  std::lock_guard lock(mutex_);
  return displayedQuorbs_;
}

State MultiTagStateMachine::handleLocked(const TagList& tags, Effects& effects) {
  if (currentStateLocked() == State::initial) {
    displayedQuorbs_.clear();
    return State::nothing;
  }

  // Stall pass over the entries as they stood at its start: a seen tag
  // starts its stall timer; one missing long enough loses its cover.
  const auto entries = displayedQuorbs_;
  // A stallStartTime of -1 marks an entry seen since the last pass: it gets stamped here, and the
  // frame pass sets it back to -1 for each tag present. An entry stamped at 1000 ms and still
  // missing on a frame at 1400, with a stall of 400, is hidden and erased.
  for (const auto& entry : entries) {
    auto now = currentTimeMillis();
    auto current = std::ranges::find(displayedQuorbs_, entry.vxcode, &DisplayedQuorb::vxcode);
    if (current == displayedQuorbs_.end()) continue;  // already hidden by this pass
    if (current->stallStartTime == -1) {
      current->stallStartTime = now;
    } else if (now >= current->stallStartTime + duration(Duration::stall)) {
      coverCall(effects, [code = entry.vxcode](CoverView& view) { view.hide(code); });
      std::erase_if(displayedQuorbs_, [&](const DisplayedQuorb& e) { return e.vxcode == entry.vxcode; });
    }
  }

  // Frame pass, up to the first element that is not a tag.
  for (const auto& tag : tags) {
    auto quorb = std::dynamic_pointer_cast<const Quorb>(tag);
    if (!quorb) break;
    CoverMode mode = OnQuorb{quorb->homographyInView()};
    auto entry = std::ranges::find(displayedQuorbs_, quorb->vxcode(), &DisplayedQuorb::vxcode);
    if (entry != displayedQuorbs_.end()) {
      auto which = Duration::betweenTracking;
      if (entry->stallStartTime != -1) {
        entry->stallStartTime = -1;
        which = Duration::fromStallToTrack;
      }
      coverCall(effects, [mode, code = quorb->vxcode(), ms = duration(which)](CoverView& view) {
        view.set(mode, code, ms);
      });
      continue;
    }
    // A new code enters unstamped, so the next frame's stall pass starts its timer.
    displayedQuorbs_.push_back({quorb->vxcode(), -1});
    coverCall(effects, [mode, code = quorb->vxcode()](CoverView& view) { view.initCover(mode, code); });
    resolveCall(effects, quorb);
  }
  return displayedQuorbs_.empty() ? State::nothing : State::tracking;
}

}  // namespace ombrix
