#pragma once
// The small controls: a switch, a segmented control, a date picker, a page
// control, and the activity indicator and progress bar. The user's moves
// (`setOn(_, byUser)`, `select`, `pick`, ...) send the value-changed actions;
// settings from code do not.

#include "platform/ui/Control.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Switch : public Control {
 public:
  using Control::Control;
  bool isOn() const { return on_; }
  void setOn(bool on, bool animated = false);
  std::optional<Color> onTintColor() const { return onTintColor_; }
  void setOnTintColor(std::optional<Color> color) { onTintColor_ = color; }
  // The user flips it to `on`: value-changed when that changes it.
  bool toggle(bool on);

 private:
  bool on_ = false;
  std::optional<Color> onTintColor_;
};

class SegmentedControl : public Control {
 public:
  static constexpr int noSegment = -1;
  explicit SegmentedControl(std::vector<std::string> items = {}) : items_(std::move(items)) {}

  int numberOfSegments() const { return static_cast<int>(items_.size()); }
  std::string titleForSegment(int at) const;
  void setTitle(std::string title, int forSegmentAt);
  void insertSegment(std::string title, int at, bool animated = false);
  void removeAllSegments();
  int selectedSegmentIndex() const { return selected_; }
  // An index outside the segments selects none.
  void setSelectedSegmentIndex(int index);
  // The user taps a segment: value-changed when the selection changes.
  bool select(int index);

 private:
  std::vector<std::string> items_;
  int selected_ = noSegment;
};

enum class DatePickerMode { time = 0, date = 1, dateAndTime = 2, countDownTimer = 3 };
enum class DatePickerStyle { automatic = 0, wheels = 1, compact = 2, inline_ = 3 };
std::string_view datePickerModeName(DatePickerMode mode);

class DatePicker : public Control {
 public:
  using Date = std::chrono::system_clock::time_point;
  using Control::Control;

  DatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(DatePickerMode mode) { mode_ = mode; }
  DatePickerStyle preferredDatePickerStyle() const { return style_; }
  void setPreferredDatePickerStyle(DatePickerStyle style) { style_ = style; }
  Date date() const { return date_; }
  void setDate(Date date, bool animated = false);
  std::optional<Date> minimumDate() const { return minimumDate_; }
  void setMinimumDate(std::optional<Date> date) { minimumDate_ = date; }
  std::optional<Date> maximumDate() const { return maximumDate_; }
  void setMaximumDate(std::optional<Date> date) { maximumDate_ = date; }
  // Count-down mode: the duration in seconds (below a day, whole minutes).
  double countDownDuration() const { return countDown_; }
  void setCountDownDuration(double seconds);
  // Seconds east of UTC the wheels show their date in (0 by default).
  int secondsFromGMT() const { return secondsFromGMT_; }
  void setSecondsFromGMT(int seconds) { secondsFromGMT_ = seconds; }
  // The user turns the wheels to `date` (kept within the minimum and
  // maximum; in time mode only the time of day changes, in date mode only
  // the day): value-changed.
  void pick(Date date);
  // What the wheels show: "HH:MM", "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or
  // "H h MM min" by mode.
  std::string describedDate() const;

 private:
  DatePickerMode mode_ = DatePickerMode::dateAndTime;
  DatePickerStyle style_ = DatePickerStyle::automatic;
  Date date_ = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
  std::optional<Date> minimumDate_;
  std::optional<Date> maximumDate_;
  double countDown_ = 0;
  int secondsFromGMT_ = 0;
};

// Page dots; `progress` is the real-valued page of a pager between two
// pages.
class PageControl : public Control {
 public:
  using Control::Control;
  int numberOfPages() const { return pages_; }
  void setNumberOfPages(int pages);
  int currentPage() const { return current_; }
  void setCurrentPage(int page);
  double progress() const { return progress_; }
  // Sets the progress (clamped to the pages) and the current page nearest.
  void setProgress(double progress);
  bool hidesForSinglePage() const { return hidesForSinglePage_; }
  void setHidesForSinglePage(bool hides) { hidesForSinglePage_ = hides; }
  std::optional<Color> currentPageIndicatorTintColor() const { return currentTint_; }
  void setCurrentPageIndicatorTintColor(std::optional<Color> color) { currentTint_ = color; }
  std::optional<Color> pageIndicatorTintColor() const { return tint_; }
  void setPageIndicatorTintColor(std::optional<Color> color) { tint_ = color; }

 private:
  int pages_ = 0;
  int current_ = 0;
  double progress_ = 0;
  bool hidesForSinglePage_ = false;
  std::optional<Color> currentTint_;
  std::optional<Color> tint_;
};

enum class ActivityIndicatorViewStyle { whiteLarge, white, gray, medium, large };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::white) : style_(style) {
    setHidden(true);
  }
  ActivityIndicatorViewStyle style() const { return style_; }
  void setStyle(ActivityIndicatorViewStyle style) { style_ = style; }
  std::optional<Color> color() const { return color_; }
  void setColor(std::optional<Color> color) { color_ = color; }
  bool hidesWhenStopped() const { return hidesWhenStopped_; }
  void setHidesWhenStopped(bool hides);
  bool isAnimating() const { return animating_; }
  void startAnimating();
  void stopAnimating();

 private:
  ActivityIndicatorViewStyle style_;
  std::optional<Color> color_;
  bool hidesWhenStopped_ = true;
  bool animating_ = false;
};

class ProgressView : public View {
 public:
  using View::View;
  double progress() const { return progress_; }
  // Kept between 0 and 1.
  void setProgress(double progress, bool animated = false);
  std::optional<Color> progressTintColor() const { return tint_; }
  void setProgressTintColor(std::optional<Color> color) { tint_ = color; }
  std::optional<Color> trackTintColor() const { return trackTint_; }
  void setTrackTintColor(std::optional<Color> color) { trackTint_ = color; }

 private:
  double progress_ = 0;
  std::optional<Color> tint_;
  std::optional<Color> trackTint_;
};

}  // namespace platform
