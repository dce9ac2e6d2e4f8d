/*
 * Applies animation blocks at once and records each request in a process-wide journal. The journal
 * is guarded by a mutex and keeps the latest 10000 entries. Completions are scheduled on the main
 * queue once the requested time has passed on the Clock. Layers store one animation per key, and
 * shape layers hit-test against their path's rectangles, ovals and rounded rectangles.
 * PropertyAnimator is a state machine over inactive, active and stopped. A generation counter
 * makes each scheduled end callback obsolete once the animator is paused, stopped or started
 * again.
 */
#include "platform/ui/Animation.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

std::mutex journalMutex;
std::vector<AnimationRecord> journal;

std::chrono::nanoseconds toNanoseconds(std::chrono::duration<double> d) {
  // Negative durations become zero, so asyncAfter never gets a negative delay.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, std::chrono::duration<double>(0)));
}

}  // namespace

void AnimationJournal::record(AnimationRecord record) {
  std::lock_guard lock(journalMutex);
  // At the cap, the oldest entry is dropped before the new one is appended.
  if (journal.size() >= 10000) journal.erase(journal.begin());
  journal.push_back(std::move(record));
}

std::vector<AnimationRecord> AnimationJournal::records() {
  std::lock_guard lock(journalMutex);
  // Returns a copy, so callers read it without holding the lock.
  return journal;
}

void AnimationJournal::clear() {
  std::lock_guard lock(journalMutex);
  journal.clear();
}

// --- Layers

void Layer::add(BasicAnimation animation, const std::string& forKey) {
  // Adding again under the same key replaces the stored animation, but the journal keeps both
  // entries.
  AnimationJournal::record({"layer", animation.duration, 0, AnimationOptions::none, 1, 0, animation.keyPath});
  animations_[forKey] = std::move(animation);
}

const BasicAnimation* Layer::animation(const std::string& forKey) const {
  auto found = animations_.find(forKey);
  // The pointer points into the layer's own storage. A later add under the same key overwrites
  // what it points to.
  return found == animations_.end() ? nullptr : &found->second;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : animations_) keys.push_back(entry.first);
  return keys;
}

namespace {

bool shapeContains(const BezierPath::Shape& shape, Point p) {
  const Rect& r = shape.rect;
  const double left = r.origin.x, top = r.origin.y, right = left + r.width(), bottom = top + r.height();
  // The bounds test includes the edges. A shape with no width or height contains nothing, which
  // also keeps the oval case from dividing by zero.
  if (r.width() <= 0 || r.height() <= 0 || p.x < left || p.x > right || p.y < top || p.y > bottom) return false;
  switch (shape.kind) {
    case BezierPath::Kind::rect: return true;
    case BezierPath::Kind::oval: {
      // Maps the oval onto a unit circle. A point on the right edge at mid-height gives dx=1 and
      // dy=0, so it is inside.
      const double dx = (p.x - r.midX()) / (r.width() / 2), dy = (p.y - r.midY()) / (r.height() / 2);
      return dx * dx + dy * dy <= 1;
    }
    case BezierPath::Kind::roundedRect: {
      // The radius is capped at half the shorter side. For a 100×40 rectangle, a radius of 30
      // becomes 20.
      const double radius = std::clamp(shape.cornerRadius, 0.0, std::min(r.width(), r.height()) / 2);
      // Outside the corner squares it is the rectangle; inside one, the
      // corner's circle.
      const double cx = std::clamp(p.x, left + radius, right - radius);
      // (cx, cy) is the nearest point of the rectangle inset by the radius. In a 0–100 by 0–40
      // shape with radius 10, the point (1,1) gives dx=dy=-9, and 162 > 100 puts it outside.
      const double cy = std::clamp(p.y, top + radius, bottom - radius);
      const double dx = p.x - cx, dy = p.y - cy;
      return dx * dx + dy * dy <= radius * radius;
    }
  }
  return false;
}

}  // namespace

bool ShapeLayer::contains(Point point) const {
  int inside = 0;
  for (const auto& shape : path_.shapes())
    if (shapeContains(shape, point)) ++inside;
  // Under even-odd, a point inside two overlapping shapes counts 2 and is outside. Otherwise, any
  // one shape is enough.
  return fillRule_ == FillRule::evenOdd ? inside % 2 == 1 : inside > 0;
}

// --- View animations

void completeAnimation(std::chrono::duration<double> after, std::function<void(bool)> completion) {
  if (!completion) return;
  // With animations off, the completion still waits for the next main-queue turn rather than
  // running inside the animate call.
  if (!View::areAnimationsEnabled()) {
    DispatchQueue::main().async([completion = std::move(completion)] { completion(true); });
    return;
  }
  DispatchQueue::main().asyncAfter(toNanoseconds(after), [completion = std::move(completion)] { completion(true); });
}

void View::animate(std::chrono::duration<double> duration, std::chrono::duration<double> delay, AnimationOptions options,
                   const std::function<void()>& animations, std::function<void(bool)> completion) {
  // Durations are journaled in seconds. Damping 1 and velocity 0 mark a request that is not a
  // spring.
  AnimationJournal::record({"animate", duration.count(), delay.count(), options, 1, 0, {}});
  if (animations) animations();
  completeAnimation(delay + duration, std::move(completion));
}

void View::animate(std::chrono::duration<double> duration, std::chrono::duration<double> delay, double usingSpringWithDamping,
                   double initialSpringVelocity, AnimationOptions options, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
  AnimationJournal::record({"spring", duration.count(), delay.count(), options, usingSpringWithDamping, initialSpringVelocity, {}});
  if (animations) animations();
  completeAnimation(delay + duration, std::move(completion));
}

// --- PropertyAnimator

PropertyAnimator::PropertyAnimator(std::chrono::duration<double> duration, MediaTimingFunction, std::function<void()> animations)
    : duration_(std::max(duration, std::chrono::duration<double>(0))) {
  // Only the duration and the block are kept; the timing curve has no effect on the animator.
  if (animations) animations_.push_back(std::move(animations));
}

PropertyAnimator::PropertyAnimator(std::chrono::duration<double> duration, double dampingRatio, std::function<void()> animations)
    : duration_(std::max(duration, std::chrono::duration<double>(0))), damping_(dampingRatio) {
  if (animations) animations_.push_back(std::move(animations));
}

bool PropertyAnimator::isRunning() const {
  // Active and unpaused is not enough: the clock must also still be before the end of the
  // duration.
  return state_ == ViewAnimatingState::active && running_ && Clock::current()->now() < startedAt_ + toNanoseconds(duration_);
}

double PropertyAnimator::fractionComplete() const {
  if (state_ != ViewAnimatingState::active || !running_) return pausedFraction_;
  // A zero duration counts as already complete.
  if (duration_.count() <= 0) return 1;
  const std::chrono::duration<double> elapsed = Clock::current()->now() - startedAt_;
  // Example: a 2 s duration with 0.5 s elapsed gives 0.25. During a start delay, elapsed is
  // negative and clamps to 0.
  return std::clamp(elapsed / duration_, 0.0, 1.0);
}

void PropertyAnimator::addAnimations(std::function<void()> animations) {
  if (!animations) return;
  // Added while running: they take their end state at once too.
  if (state_ == ViewAnimatingState::active) animations();
  animations_.push_back(std::move(animations));
}

void PropertyAnimator::addCompletion(Completion completion) {
  if (completion) completions_.push_back(std::move(completion));
}

void PropertyAnimator::startAnimation() { startAnimation(std::chrono::duration<double>(0)); }

void PropertyAnimator::startAnimation(std::chrono::duration<double> afterDelay) {
  // A stopped animator cannot restart, and starting one that is already running does nothing.
  if (state_ == ViewAnimatingState::stopped || (state_ == ViewAnimatingState::active && running_)) return;
  const bool resuming = state_ == ViewAnimatingState::active;
  AnimationJournal::record({"animator", duration_.count(), afterDelay.count(), AnimationOptions::none, damping_, 0, {}});
  state_ = ViewAnimatingState::active;
  running_ = true;
  // A resume after pauseAnimation does not apply the blocks again.
  if (!resuming)
    for (const auto& animation : animations_) animation();
  // A resumed animator runs what was left of its duration.
  const auto left = duration_ * (1 - pausedFraction_);
  // startedAt_ is set back by the part already done. Example: 2 s paused at 0.25 leaves 1.5 s, so
  // startedAt_ = now + delay - 0.5 s, and fractionComplete goes on from 0.25.
  startedAt_ = Clock::current()->now() + toNanoseconds(afterDelay) - toNanoseconds(duration_ - left);
  // Each start stamps its callback, and a pause, stop or later start bumps generation_, so an
  // older callback returns without effect.
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<PropertyAnimator> weak = weak_from_this();
  // A weak pointer keeps a queued callback from holding the animator alive. If the animator is not
  // owned by a shared_ptr, weak_from_this is empty and the callback does nothing.
  auto end = [weak, generation] {
    auto self = weak.lock();
    if (!self || self->generation_ != generation || self->state_ != ViewAnimatingState::active) return;
    self->complete(ViewAnimatingPosition::end);
  };
  if (!View::areAnimationsEnabled()) DispatchQueue::main().async(end);
  else DispatchQueue::main().asyncAfter(toNanoseconds(afterDelay + left), end);
}

void PropertyAnimator::pauseAnimation() {
  if (state_ == ViewAnimatingState::stopped) return;
  // Pausing an inactive animator activates it and applies its blocks but schedules no end. A later
  // start resumes it from the paused fraction.
  if (state_ == ViewAnimatingState::inactive) {
    state_ = ViewAnimatingState::active;
    for (const auto& animation : animations_) animation();
  }
  // The fraction must be read while running_ is still true; afterwards fractionComplete only
  // returns the stored value.
  pausedFraction_ = fractionComplete();
  running_ = false;
  ++generation_;
}

void PropertyAnimator::stopAnimation(bool withoutFinishing) {
  if (state_ != ViewAnimatingState::active) return;
  pausedFraction_ = fractionComplete();
  running_ = false;
  ++generation_;
  // Without finishing, the animator goes back to inactive and drops its completions. Otherwise it
  // waits, stopped, for finishAnimation.
  if (withoutFinishing) {
    state_ = ViewAnimatingState::inactive;
    completions_.clear();
  } else {
    state_ = ViewAnimatingState::stopped;
  }
}

void PropertyAnimator::finishAnimation(ViewAnimatingPosition at) {
  if (state_ != ViewAnimatingState::stopped) return;
  complete(at);
}

void PropertyAnimator::complete(ViewAnimatingPosition at) {
  state_ = ViewAnimatingState::inactive;
  running_ = false;
  // Ending at the end sets the fraction to 1; start and current keep the fraction reached.
  pausedFraction_ = at == ViewAnimatingPosition::end ? 1 : pausedFraction_;
  // The list is moved out before the calls, so a completion that adds completions does not change
  // the vector being iterated.
  auto completions = std::move(completions_);
  completions_.clear();
  for (const auto& completion : completions) completion(at);
}

}  // namespace platform
