// Text input (delegate answers, code-point ranges, clear and return, the
// keyboard's notifications) and the small controls.

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SystemLog.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <any>

namespace platform {
namespace {

// Records every call; refuses what it is told to.
struct FieldDelegate final : TextFieldDelegate, TextViewDelegate {
  // Each delegate callback appends a tag here, so a test can compare the whole ordered sequence of
  // callbacks in one assertion, refused ones included.
  std::vector<std::string> calls;
  // Each flag turns the answer of one "should" callback to false; all start false, so by default
  // every begin, edit, clear and return is accepted.
  bool refuseBegin = false, refuseChange = false, refuseClear = false, refuseReturn = false;
  bool textFieldShouldBeginEditing(TextField&) override { return note("should-begin", !refuseBegin); }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("did-begin"); }
  // The tag records location, length and replacement text of the code-point range, e.g. deleting
  // the one code point at index 1 logs "change 1,1 ''".
  bool shouldChangeCharactersIn(TextField&, TextRange r, const std::string& s) override {
    return note("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'", !refuseChange);
  }
  bool textFieldShouldClear(TextField&) override { return note("should-clear", !refuseClear); }
  bool textFieldShouldReturn(TextField&) override { return note("should-return", !refuseReturn); }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("did-end"); }
  void textViewDidBeginEditing(TextView&) override { calls.push_back("view did-begin"); }
  bool shouldChangeTextIn(TextView&, TextRange r, const std::string& s) override {
    return note("view change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'", !refuseChange);
  }
  // Shared by every "should" callback: it logs the tag before returning the answer, so a refusal
  // leaves the same trace as an acceptance.
  bool note(std::string call, bool answer) {
    calls.push_back(std::move(call));
    return answer;
  }
};

// Three inputs stacked at y 100, 140 and 180 in the screen's view; the test fixture gives the
// delegate to email and notes only.
class FormScreen : public ViewController {
 public:
  std::shared_ptr<TextField> email = std::make_shared<TextField>(Rect(0, 100, 300, 30));
  std::shared_ptr<TextField> password = std::make_shared<TextField>(Rect(0, 140, 300, 30));
  std::shared_ptr<TextView> notes = std::make_shared<TextView>(Rect(0, 180, 300, 100));
  void viewDidLoad() override {
    email->setPlaceholder("Email");
    password->setPlaceholder("Password");
    // Password is the only secure field, which the masked-description check further down relies
    // on.
    password->setSecureTextEntry(true);
    view()->addSubview(email);
    view()->addSubview(password);
    view()->addSubview(notes);
  }
  std::string className() const override { return "FormScreen"; }
};

class UiTextInput : public ::testing::Test {
 protected:
  // The screen is shown before delegates and observers are attached; one observer per keyboard
  // notification name records the name and end frame and checks the fixed duration and curve
  // values carried in each notification.
  UiTextInput() {
    fixture.show(screen);
    screen->email->setDelegate(delegate);
    screen->notes->setDelegate(delegate);
    for (const char* name : {Keyboard::willShowNotification, Keyboard::didShowNotification, Keyboard::willHideNotification,
                             Keyboard::didHideNotification})
      tokens.push_back(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
        keyboard.push_back(n.name);
        // `at` throws when the key is missing and `any_cast` throws when the stored type differs,
        // so a malformed notification fails the test instead of passing unnoticed.
        frames.push_back(std::any_cast<Rect>(n.userInfo.at(Keyboard::frameEndUserInfoKey)));
        EXPECT_EQ(std::any_cast<double>(n.userInfo.at(Keyboard::animationDurationUserInfoKey)), 0.25);
        EXPECT_EQ(std::any_cast<int>(n.userInfo.at(Keyboard::animationCurveUserInfoKey)), 7);
      }));
  }
  ~UiTextInput() override {
    // Focus is resigned while the observers are still registered, so any hide notifications it
    // sends reach the recorders; then each token is removed so no later test calls into this
    // destroyed object.
    if (auto* responder = fixture.window()->firstResponder()) responder->resignFirstResponder();
    for (auto token : tokens) NotificationCenter::defaultCenter().removeObserver(token);
  }
  test::ScreenFixture fixture;
  std::shared_ptr<FormScreen> screen = std::make_shared<FormScreen>();
  std::shared_ptr<FieldDelegate> delegate = std::make_shared<FieldDelegate>();
  std::vector<NotificationCenter::Token> tokens;
  std::vector<std::string> keyboard;
  std::vector<Rect> frames;
};

TEST_F(UiTextInput, DelegateAnswersDecideEveryEdit) {
  TextField& email = *screen->email;
  int changes = 0;
  // Counts editingChanged events, one per accepted edit.
  email.addTarget(this, "changed", ControlEvent::editingChanged, [&](Control&) { ++changes; });
  EXPECT_TRUE(email.insertText("a@b"));
  // Ranges count code points, not bytes: {1, 1} covers "@" in "a@b", which becomes a two-byte
  // character.
  EXPECT_TRUE(email.replace({1, 1}, "é"));  // code points: "a" "@" "b"
  EXPECT_EQ(email.text(), "aéb");
  EXPECT_TRUE(email.replace({1, 1}, ""));   // "é" is one code point of two bytes
  EXPECT_EQ(email.text(), "ab");
  // Three accepted edits give three editingChanged events.
  EXPECT_EQ(changes, 3);

  // Refused changes, clears and a range outside the text leave the text.
  std::vector<std::string> logged;
  // The log is captured only around this call: "ab" has two code points, so location 3 lies past
  // the end; the edit fails with one log line and, as the expected call list shows, without asking
  // the delegate.
  SystemLog::setCapture([&](LogPriority, std::string_view text) { logged.emplace_back(text); });
  EXPECT_FALSE(email.replace({3, 0}, "x"));
  SystemLog::setCapture({});
  EXPECT_EQ(logged.size(), 1u);
  delegate->refuseChange = true;
  // insertText appends at the end: with two code points in "ab", the delegate sees "change 2,0
  // 'c'".
  EXPECT_FALSE(email.insertText("c"));
  delegate->refuseClear = true;
  EXPECT_FALSE(email.clear());
  EXPECT_EQ(email.text(), "ab");
  delegate->refuseClear = false;
  EXPECT_TRUE(email.clear());
  EXPECT_EQ(email.text(), "");
  delegate->refuseReturn = true;
  EXPECT_FALSE(email.pressReturn());
  // should-begin and did-begin appear only once: the first edit starts editing and later edits
  // reuse it; both clears asked the delegate, the second one emptied the text.
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"should-begin", "did-begin", "change 0,0 'a@b'", "change 1,1 'é'", "change 1,1 ''",
                                      "change 2,0 'c'", "should-clear", "should-clear", "should-return"}));
  // A refused return leaves the field editing; only resigning ends it with did-end.
  EXPECT_TRUE(email.isEditing());
  email.resignFirstResponder();
  EXPECT_EQ(delegate->calls.back(), "did-end");

  // A refused start: no focus, no keyboard, no edit.
  delegate->refuseBegin = true;
  keyboard.clear();
  // With begin refused, the insert fails before any change callback, and no keyboard notification
  // is sent.
  EXPECT_FALSE(email.insertText("z"));
  EXPECT_FALSE(email.isEditing());
  EXPECT_TRUE(keyboard.empty());

  delegate->refuseChange = false;
  // The text view shares the delegate and its refuseChange flag through shouldChangeTextIn, so the
  // same refusal keeps its text.
  EXPECT_TRUE(screen->notes->insertText("line"));
  delegate->refuseChange = true;
  EXPECT_FALSE(screen->notes->replace({0, 4}, ""));
  EXPECT_EQ(screen->notes->text(), "line");
}

TEST_F(UiTextInput, KeyboardRisesOnceAcrossFieldsAndFallsWithTheFocus) {
  ASSERT_TRUE(screen->email->becomeFirstResponder());
  ASSERT_TRUE(screen->password->becomeFirstResponder());
  ASSERT_TRUE(screen->password->resignFirstResponder());
  // Moving focus from email to password sends a second will/did show pair; resigning the last
  // field sends one hide pair.
  EXPECT_EQ(keyboard, (std::vector<std::string>{"KeyboardWillShow", "KeyboardDidShow", "KeyboardWillShow", "KeyboardDidShow",
                                                "KeyboardWillHide", "KeyboardDidHide"}));
  // Every recorded end frame, shown or hidden, is a strip 291 points tall spanning the window's
  // width and sitting on its bottom edge.
  const Rect bottom(0, fixture.window()->bounds().height() - 291, fixture.window()->bounds().width(), 291);
  for (const auto& frame : frames) EXPECT_EQ(frame, bottom);
  EXPECT_FALSE(Keyboard::isShown());

  // Secure text is masked, focus shown.
  screen->password->setText("hunter2");
  screen->email->setText("a@b.c");
  screen->email->becomeFirstResponder();
  // The description marks the focused field "(editing)" and shows the secure field as one mask
  // character per typed character, seven here, never the plain text.
  const std::string text = fixture.describe();
  EXPECT_NE(text.find("field \"Email\" text=\"a@b.c\" (editing)"), std::string::npos) << text;
  EXPECT_NE(text.find("field \"Password\" text=\"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\" (secure)"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST(UiControls, DatePickerModesShowAndPickTheirPart) {
  using namespace std::chrono;
  const auto base = sys_days{2026y / 3 / 4} + 10h + 30min;
  // base and other differ in every date and time part, so each mode's output shows exactly which
  // part a pick replaced.
  const auto other = sys_days{2027y / 11 / 12} + 22h + 5min;
  struct Case {
    DatePickerMode mode;
    std::string before, after;
  };
  const std::vector<Case> cases{
      {DatePickerMode::time, "10:30", "22:05"},
      {DatePickerMode::date, "2026-03-04", "2027-11-12"},
      {DatePickerMode::dateAndTime, "2026-03-04 10:30", "2027-11-12 22:05"},
  };
  for (const auto& c : cases) {
    DatePicker picker;
    int changed = 0;
    // setDate is programmatic and must not send valueChanged; pick is a user move and sends it
    // once.
    picker.addTarget(&picker, "changed", ControlEvent::valueChanged, [&](Control&) { ++changed; });
    picker.setDatePickerMode(c.mode);
    picker.setDate(base);
    EXPECT_EQ(picker.describedDate(), c.before);
    EXPECT_EQ(changed, 0);
    picker.pick(other);
    EXPECT_EQ(picker.describedDate(), c.after);
    EXPECT_EQ(changed, 1);
    // The other part stays as it was.
    picker.setDatePickerMode(DatePickerMode::dateAndTime);
    EXPECT_EQ(picker.describedDate(), c.mode == DatePickerMode::time   ? "2026-03-04 22:05"
                                      : c.mode == DatePickerMode::date ? "2027-11-12 10:30"
                                                                       : "2027-11-12 22:05");
  }
  DatePicker countdown;
  countdown.setDatePickerMode(DatePickerMode::countDownTimer);
  // 5430 s is 90 min 30 s; the description reads "1 h 30 min", so leftover seconds are not shown.
  countdown.setCountDownDuration(5430);
  EXPECT_EQ(countdown.describedDate(), "1 h 30 min");
  DatePicker bounded;
  bounded.setMaximumDate(base);
  // A pick past the maximum date is clamped to it.
  bounded.pick(other);
  EXPECT_EQ(bounded.date(), base);
}

TEST(UiControls, UserMovesSendValueChangedAndBoundsHold) {
  int changed = 0;
  auto count = [&](Control&) { ++changed; };
  Switch toggle;
  toggle.addTarget(&toggle, "v", ControlEvent::valueChanged, count);
  // setOn is programmatic and sends nothing; toggle returns whether the value changed, so
  // toggle(true) on an already-on switch returns false and sends no event.
  toggle.setOn(true);
  EXPECT_FALSE(toggle.toggle(true));
  EXPECT_TRUE(toggle.toggle(false));
  SegmentedControl segments({"One", "Two"});
  segments.addTarget(&segments, "v", ControlEvent::valueChanged, count);
  EXPECT_TRUE(segments.select(1));
  // Index 2 is outside two segments, so select refuses it; setting index 7 directly yields
  // noSegment. The count of 2 comes from one toggle and one select.
  EXPECT_FALSE(segments.select(2));
  segments.setSelectedSegmentIndex(7);
  EXPECT_EQ(segments.selectedSegmentIndex(), SegmentedControl::noSegment);
  EXPECT_EQ(changed, 2);

  PageControl pages;
  pages.setNumberOfPages(3);
  // With three pages, progress 1.6 gives current page 2; progress 9 is clamped to the last index,
  // 2; zero pages gives page 0.
  pages.setProgress(1.6);
  EXPECT_EQ(pages.currentPage(), 2);
  pages.setProgress(9);
  EXPECT_EQ(pages.progress(), 2);
  pages.setNumberOfPages(0);
  EXPECT_EQ(pages.currentPage(), 0);
  ProgressView bar;
  // ProgressView clamps progress to at most 1.
  bar.setProgress(1.5);
  EXPECT_EQ(bar.progress(), 1);

  Button button("Save", {});
  button.setTitle("Saved", ControlState::selected);
  button.setTitleColor(Color{1, 0, 0, 1}, ControlState::disabled);
  button.setSelected(true);
  EXPECT_EQ(button.currentTitle(), "Saved");
  // Once disabled as well as selected, the title falls back to the normal one, while the color set
  // for disabled is used.
  button.setEnabled(false);
  EXPECT_EQ(button.currentTitle(), "Save") << "disabled has no title of its own";
  EXPECT_EQ(button.currentTitleColor(), (Color{1, 0, 0, 1}));
}

TEST(UiControls, ProgressOverlaysStackAndHideByTheirCaller) {
  test::ScreenFixture fixture;
  auto screen = std::make_shared<FormScreen>();
  fixture.show(screen);
  auto first = ProgressHUD::showAdded(*screen->view(), true);
  first->setContentColor(Color{1, 1, 1, 1});
  first->setBezelStyle(ProgressHUDBackgroundStyle::solidColor);
  // A second HUD stacks on the same view; allHUDs returns both, and the description lists them in
  // the order they were added.
  auto second = ProgressHUD::showAdded(*screen->view(), false);
  second->label().setText("Saving");
  EXPECT_EQ(ProgressHUD::allHUDs(*screen->view()).size(), 2u);
  EXPECT_NE(fixture.describe().find("  hud\n  hud \"Saving\"\n"), std::string::npos) << fixture.describe();
  second->hide(true);
  // Even an animated hide drops the HUD from allHUDs at once.
  EXPECT_EQ(ProgressHUD::allHUDs(*screen->view()), (std::vector{first}));
  // A delayed hide waits for the clock: after settling the HUD is still shown until one second is
  // advanced.
  first->hide(false, std::chrono::seconds(1));
  fixture.settle();
  EXPECT_TRUE(first->isShown());
  fixture.clock().advance(std::chrono::seconds(1));
  fixture.settle();
  EXPECT_FALSE(first->isShown());
}

}  // namespace
}  // namespace platform
