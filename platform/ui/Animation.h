#pragma once
// The animation journal and the property animator. Animations apply their
// end state at once; what they would have looked like is recorded here so
// tests can check durations, delays, springs and layer animations.

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct AnimationRecord {
  // "animate", "spring", "transition", "layer" or "animator".
  std::string kind;
  double duration = 0;
  double delay = 0;
  AnimationOptions options = AnimationOptions::none;
  double damping = 1;
  double velocity = 0;
  std::string keyPath;  // layer animations
  friend bool operator==(const AnimationRecord&, const AnimationRecord&) = default;
};

class AnimationJournal {
 public:
  static void record(AnimationRecord record);
  static std::vector<AnimationRecord> records();
  static void clear();
};

// Runs `completion(true)` on the main queue once `after` has passed on the
// Clock (on the next turn when animations are off).
void completeAnimation(std::chrono::duration<double> after, std::function<void(bool)> completion);

enum class ViewAnimatingState { inactive, active, stopped };
enum class ViewAnimatingPosition { end, start, current };

// Animations run together over a duration. Starting applies them at once
// and the animator runs until the clock passes its duration, then completes
// at the end. Stopping without finishing drops the completions; stopping
// and then finishing runs them with the position given.
class PropertyAnimator : public std::enable_shared_from_this<PropertyAnimator> {
 public:
  using Completion = std::function<void(ViewAnimatingPosition)>;

  PropertyAnimator(std::chrono::duration<double> duration, MediaTimingFunction curve, std::function<void()> animations = {});
  PropertyAnimator(std::chrono::duration<double> duration, double dampingRatio, std::function<void()> animations = {});

  std::chrono::duration<double> duration() const { return duration_; }
  ViewAnimatingState state() const { return state_; }
  bool isRunning() const;
  // From 0 to 1 by the clock while running.
  double fractionComplete() const;

  void addAnimations(std::function<void()> animations);
  void addCompletion(Completion completion);
  void startAnimation();
  void startAnimation(std::chrono::duration<double> afterDelay);
  void pauseAnimation();
  void stopAnimation(bool withoutFinishing);
  // Only when stopped: the completions run with `at`.
  void finishAnimation(ViewAnimatingPosition at);

 private:
  void complete(ViewAnimatingPosition at);

  std::chrono::duration<double> duration_;
  double damping_ = 1;
  std::vector<std::function<void()>> animations_;
  std::vector<Completion> completions_;
  ViewAnimatingState state_ = ViewAnimatingState::inactive;
  bool running_ = false;
  std::chrono::system_clock::time_point startedAt_;
  double pausedFraction_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace platform
