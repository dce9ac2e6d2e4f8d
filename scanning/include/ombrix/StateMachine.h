#pragma once
// The state machines that decide, frame by frame, where covers go. Each
// machine is fed the tags of one frame through `process`, drives a cover
// view and asks a cover resolver for each new cover's content.
//
// A machine is always held by a std::shared_ptr (use the machines' `create`);
// state notices and resolution completions hold it weakly. One lock guards
// its fields; it is never held while the machine calls the cover view, the
// resolver, the vibration or the state handler: operations collect those
// calls under the lock and make them after releasing it.

#include "ombrix/Cover.h"
#include "ombrix/CoverView.h"
#include "ombrix/Quorb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

enum class State { initial, nothing, tracking, stall, transit, splash };

std::string_view stateName(State state);

enum class Duration { transit, stall, betweenTracking, toSplash, fromStallToTrack, fromTransitToTrack };

// Milliseconds.
std::int64_t defaultDuration(Duration duration);

// Wall-clock milliseconds since 1970 on the current platform Clock.
std::int64_t currentTimeMillis();

class StateMachine : public std::enable_shared_from_this<StateMachine> {
 public:
  // (the state current when the notice runs, the new state)
  using StateHandler = std::function<void(State, State)>;
  using CustomDurations = std::function<std::int64_t(Duration)>;

  virtual ~StateMachine() = default;
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;

  std::shared_ptr<CoverView> coverView() const;
  void setCoverView(std::shared_ptr<CoverView> coverView);
  std::shared_ptr<CoverResolver> coverResolver() const;
  void setCoverResolver(std::shared_ptr<CoverResolver> resolver);
  StateHandler onStateChanged() const;
  void setOnStateChanged(StateHandler handler);
  State initState() const;
  void setInitState(State state);
  State currentState() const;
  void setCurrentState(State state);
  bool isVibrationEnabled() const;
  void setVibrationEnabled(bool enabled);
  // Asked with the machine's lock held: it must not call back into the
  // machine.
  CustomDurations customDurations() const;
  void setCustomDurations(CustomDurations durations);

  // The machine's work for one frame; gives the next state without
  // changing the current one.
  State handle(const TagList& tags);
  // `handle`, then `update` with its result. Once per frame.
  void process(const TagList& tags);
  // Notices a change on the main queue, then sets the current state (also
  // when it is unchanged).
  void update(State state);
  // Back to the initial state; every cover closed.
  void reset();

 protected:
  explicit StateMachine(std::shared_ptr<CoverResolver> resolver);

  // Calls to make once the lock is released, in order.
  using Effects = std::vector<std::function<void()>>;

  // With the lock held: the next state for the frame; the calls it needs go
  // to `effects`.
  virtual State handleLocked(const TagList& tags, Effects& effects) = 0;

  // With the lock held, each adds its call to `effects` (when there is a
  // cover view, for the cover calls).
  void coverCall(Effects& effects, std::function<void(CoverView&)> call) const;
  void resolveCall(Effects& effects, std::shared_ptr<const Quorb> quorb);
  void vibrateCall(Effects& effects) const;
  std::int64_t duration(Duration which) const;

  // An operation of the machine: lock-free calls are made inside it, and a
  // failed resolution that arrives meanwhile waits for its end.
  class Operation {
   public:
    explicit Operation(StateMachine& machine);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    StateMachine& machine_;
  };
  static void run(const Effects& effects);
  // A forced parked cover for `code`: back to the initial state, every cover
  // closed, vibration, a parked cover for the code resolved, then splash.
  void forceSplashCover(const std::string& code, double proportion);
  // With the lock held: the state change and its notice, and the states.
  void updateLocked(State state);
  State currentStateLocked() const { return currentState_; }
  State initStateLocked() const { return initState_; }

  mutable std::mutex mutex_;

 private:
  void resolutionFailed();

  std::shared_ptr<CoverView> coverView_;
  std::shared_ptr<CoverResolver> coverResolver_;
  StateHandler onStateChanged_;
  State initState_ = State::initial;
  State currentState_ = State::initial;
  bool isVibrationEnabled_ = true;
  CustomDurations customDurations_ = defaultDuration;
  int operations_ = 0;
  bool failedDuringOperation_ = false;
};

}  // namespace ombrix
