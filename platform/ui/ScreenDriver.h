#pragma once
// Drives the screens of a window as a user would: taps by title or
// accessibility identifier, goes back, lets time pass. After each step the
// main queue runs until idle, so transitions end before the next step.
// Every step finds its target among the views the screen's description
// shows (describeScreen), and refuses one a progress overlay covers.

#include <chrono>
#include <functional>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Window;

class ScreenDriver {
 public:
  explicit ScreenDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

  const std::shared_ptr<Window>& window() const { return window_; }

  // Taps the one enabled element titled or identified `titleOrId`: an alert
  // action (also by its number) when an alert is up, else a bar button, the
  // back button, a button or a view with a tap recognizer of the top screen.
  // None, several, a disabled one or one under a progress overlay: an error
  // listing the candidates.
  std::expected<void, std::string> tap(std::string_view titleOrId);
  // The back button of the top navigation stack.
  std::expected<void, std::string> back();
  // Lets `duration` pass: by the manual clock when one is installed, else
  // by running the main loop for that long.
  void wait(std::chrono::duration<double> duration);
  // Runs the main queue until it is idle.
  void settle();

  // What `tap` could touch now, as "title" or "title (id)". Visible table
  // rows and collection items count by the text of their first label; a
  // swiped row's actions count by their titles.
  std::vector<std::string> candidates() const;

  // Fields, switches and segmented controls are named, letter case aside,
  // by accessibility identifier, a text field also by its placeholder, and
  // a control inside a table or collection row by the row's label (the
  // first label the row shows, as `tap` names rows; a mandatory mark " *"
  // at its end may be left out). A name that fits more than one shown
  // control of the kind, by any of these, is refused with the candidates;
  // so is a disabled switch or segmented control.
  //
  // Text input on the named field: it takes focus, then its whole text is
  // replaced by `text` in one edit (as typing over a selection of all of
  // it; an empty text empties it), cleared with the clear button, or the
  // return key pressed.
  std::expected<void, std::string> type(std::string_view field, std::string_view text);
  std::expected<void, std::string> clear(std::string_view field);
  std::expected<void, std::string> pressReturn(std::string_view field);
  // Reveals the swipe actions of the visible row titled `row`; `tap` then
  // reaches them by title.
  std::expected<void, std::string> swipeRow(std::string_view row);
  // The first scrolling list (table, collection, scroll view) shown on the
  // screen scrolls to its end; the first shown table with a refresh
  // control is pulled.
  std::expected<void, std::string> scrollToEnd();
  std::expected<void, std::string> pullToRefresh();
  // The first shown paging scroll view moves one page: "left" shows the next.
  std::expected<void, std::string> swipePager(std::string_view direction);
  // Named controls; a date picker by accessibility identifier.
  std::expected<void, std::string> setSwitch(std::string_view name, bool on);
  std::expected<void, std::string> selectSegment(std::string_view name, std::string_view title);
  std::expected<void, std::string> setDate(std::string_view id, std::chrono::system_clock::time_point date);
  // Answers the picker on top (image or document picker) with a file;
  // "cancel" cancels it.
  std::expected<void, std::string> pick(std::string_view file);
  // Ends the document preview on top.
  std::expected<void, std::string> endPreview();

  // The row actions a swipe revealed.
  struct Revealed;

 private:
  std::shared_ptr<Window> window_;
  std::shared_ptr<Revealed> revealed_;
};

}  // namespace platform
