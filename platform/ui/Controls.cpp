/*
 * Holds the value rules of the small controls. Setters from code clamp, round or drop bad input
 * without sending actions. The user paths toggle, select and pick stop on a disabled control and
 * otherwise send value-changed, toggle and select only on a change. The date picker splits days in
 * pick and formats in describedDate by the wall clock of secondsFromGMT_.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace platform {

void Switch::setOn(bool on, bool) { on_ = on; }

bool Switch::toggle(bool on) {
  if (!isEnabled() || on == on_) return false;
  on_ = on;
  sendActions(ControlEvent::valueChanged);
  return true;
}

std::string SegmentedControl::titleForSegment(int at) const {
  if (at < 0 || at >= numberOfSegments()) return {};
  return items_[static_cast<std::size_t>(at)];
}

void SegmentedControl::setTitle(std::string title, int forSegmentAt) {
  if (forSegmentAt >= 0 && forSegmentAt < numberOfSegments()) items_[static_cast<std::size_t>(forSegmentAt)] = std::move(title);
}

void SegmentedControl::insertSegment(std::string title, int at, bool) {
  const int index = std::clamp(at, 0, numberOfSegments());
  items_.insert(items_.begin() + index, std::move(title));
  // Keeps the same segment selected: selected 2, insert at 1, gives 3; none (-1) stays none.
  if (selected_ >= index) ++selected_;
}

void SegmentedControl::removeAllSegments() {
  items_.clear();
  selected_ = noSegment;
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
  selected_ = index >= 0 && index < numberOfSegments() ? index : noSegment;
}

bool SegmentedControl::select(int index) {
  if (!isEnabled() || index < 0 || index >= numberOfSegments() || index == selected_) return false;
  selected_ = index;
  sendActions(ControlEvent::valueChanged);
  return true;
}

std::string_view datePickerModeName(DatePickerMode mode) {
  switch (mode) {
    case DatePickerMode::time: return "time";
    case DatePickerMode::date: return "date";
    case DatePickerMode::dateAndTime: return "date and time";
    case DatePickerMode::countDownTimer: return "countdown";
  }
  // Reached only for a value outside the named modes.
  return "date and time";
}

void DatePicker::setDate(Date date, bool) { date_ = date; }

void DatePicker::setCountDownDuration(double seconds) {
  // Whole minutes, below a day; anything else keeps the nearest.
  if (!std::isfinite(seconds)) return;
  // E.g. 125 s gives 120, 90000 s gives 86340 (23 h 59 min), -5 s gives 0.
  countDown_ = std::clamp(std::floor(seconds / 60) * 60, 0.0, 23 * 3600.0 + 59 * 60);
}

void DatePicker::pick(Date date) {
  if (!isEnabled()) return;
  using namespace std::chrono;
  const auto day = [this](Date d) { return floor<days>(d + seconds(secondsFromGMT_)); };
  // Time mode keeps date_'s day and takes date's time of day (09:30 today, picking 14:00 another
  // day, gives 14:00 today); date mode moves date_ by whole days, keeping its time.
  if (mode_ == DatePickerMode::time) date = date_ + ((date - day(date)) - (date_ - day(date_)));
  else if (mode_ == DatePickerMode::date) date = date_ + (day(date) - day(date_));
  // The minimum is applied first, so the maximum wins when they cross.
  if (minimumDate_ && date < *minimumDate_) date = *minimumDate_;
  if (maximumDate_ && date > *maximumDate_) date = *maximumDate_;
  date_ = date;
  // Sent even when the picked date equals the old one.
  sendActions(ControlEvent::valueChanged);
}

std::string DatePicker::describedDate() const {
  char text[40];
  if (mode_ == DatePickerMode::countDownTimer) {
    const long minutes = std::lround(countDown_ / 60);
    // E.g. 5400 s is 90 minutes, shown as "1 h 30 min".
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / 60, minutes % 60);
    return text;
  }
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date_) + secondsFromGMT_;
  std::tm parts{};
  // Shifting by the offset and reading as UTC shows the picker's zone whatever the machine's zone
  // is.
  gmtime_r(&seconds, &parts);
  const char* format = mode_ == DatePickerMode::time ? "%H:%M" : mode_ == DatePickerMode::date ? "%Y-%m-%d" : "%Y-%m-%d %H:%M";
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

void PageControl::setNumberOfPages(int pages) {
  pages_ = std::max(0, pages);
  setCurrentPage(current_);
}

void PageControl::setCurrentPage(int page) {
  // With no pages the page is 0; progress snaps to the page.
  current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
  progress_ = current_;
}

void PageControl::setProgress(double progress) {
  if (!std::isfinite(progress)) return;
  progress_ = std::clamp(progress, 0.0, static_cast<double>(std::max(0, pages_ - 1)));
  // Nearest page, halves rounding up: progress 1.5 gives page 2.
  current_ = static_cast<int>(std::lround(progress_));
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // While animating the view stays shown; the setting takes effect at stopAnimating.
  if (!animating_) setHidden(hides);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ProgressView::setProgress(double progress, bool) {
  if (std::isfinite(progress)) progress_ = std::clamp(progress, 0.0, 1.0);
}

}  // namespace platform
