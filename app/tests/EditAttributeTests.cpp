// The attribute editor, opened from the thing screen by its segue, on the
// loopback platform: checks before saving, what each mode writes, the
// keyboard flow, the delete row, and a failed write.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ThingViewController.h"
#include "modules/thing/EditAttributeViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "tests/ThingScreensTestSupport.h"

namespace halvane {
namespace {

using test::json;
using Mode = EditAttributeViewController::Mode;
using Kind = EditAttributeViewController::Attribute;
using Attribute = plexa::LocalizedAttribute<std::string>;

// Looks the key up in the main bundle, so the expectations follow whatever text the bundle holds.
std::string editorKey(const char* key) { return platform::Bundle::main()->localizedString(key); }

// Shows the thing screen inside a navigation screen, with a stored thing "Pump" whose attributes
// are color=red and size=L, and opens editors through the screen's segue.
class EditAttributeTest : public test::ThingScreensTest {
 protected:
  void SetUp() override {
    ThingScreensTest::SetUp();
    // The peer's record and the local thing carry the same two attributes, so local checks after a
    // write match what the peer holds.
    peer.fixtures("thing", {{"things", json::array({test::storedThingRecord("rq:thing:1", "Pump", nullptr, nullptr,
                                                                             {{"color", "red"}, {"size", "L"}})})}});
    // Signs in with every thing right; the delete-row test later signs in again with none.
    signIn("rq:user:halvane#1", allThingRights());
    auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(screens.storyboard("Thing")->instantiateInitialViewController());
    thingScreen = std::dynamic_pointer_cast<ThingViewController>(navigation->viewControllers().front());
    // Set before the screen is shown, so the thing screen starts with this thing.
    thingScreen->thing = test::thingWith({{"color", "red"}, {"size", "L"}});
    screens.show(navigation);
    settle();
  }

  // The editor pushed by the thing screen's segue with `mode`.
  std::shared_ptr<EditAttributeViewController> edit(Mode mode) {
    // The mode travels as the segue's sender; settle lets the push finish, so the editor is the
    // stack's last screen.
    thingScreen->performSegue(ThingViewController::editAttributeSegue, mode);
    settle();
    auto editor = std::dynamic_pointer_cast<EditAttributeViewController>(navigation()->viewControllers().back());
    EXPECT_TRUE(editor);
    // Laying out the table first makes cellForRow return the rows the tests type into.
    if (editor) editor->tableView.lock()->layoutIfNeeded();
    return editor;
  }
  platform::NavigationController* navigation() { return thingScreen->navigationController(); }

  std::shared_ptr<EditAttributeTableViewCell> row(EditAttributeViewController& editor, int index) {
    return std::dynamic_pointer_cast<EditAttributeTableViewCell>(editor.tableView.lock()->cellForRow({0, index}));
  }
  // Types `text` at the end of the row's field, as a user does.
  void type(EditAttributeViewController& editor, int index, const std::string& text) {
    auto field = row(editor, index)->valueTextField.lock();
    ASSERT_TRUE(field->becomeFirstResponder());
    // Clearing first makes the row hold exactly `text`, with nothing appended to an earlier value.
    field->clear();
    ASSERT_TRUE(field->insertText(text));
  }
  // The topmost presented screen if it is an alert, else null.
  platform::AlertController* alert() { return dynamic_cast<platform::AlertController*>(screens.window()->topPresentedViewController()); }
  bool writeDone() {
    // Ends on either outcome: a success pops the editor back to the thing screen alone, and a
    // failure presents an alert.
    return waitFor([&] { return navigation()->viewControllers().size() == 1 || alert() != nullptr; });
  }

  std::shared_ptr<ThingViewController> thingScreen;
};

// In create mode the key is checked locally; each refused key raises an alert and sends nothing.
TEST_F(EditAttributeTest, KeysAreCheckedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::string key;
    std::string message;  // empty: saved
  };
  // "Color" is saved because the duplicate check keeps letter case apart from "color".
  const Case cases[] = {
      {"empty key", "", editorKey("THING_ATTRIBUTE_EMPTY_KEY")},
      {"existing key", "color", "color"},
      {"other letter case", "Color", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = edit(Mode::create());
    EXPECT_EQ(editor->title(), editorKey("THING_ATTRIBUTE_ADD"));
    // An empty key is simply not typed, so the key row keeps no text.
    if (!c.key.empty()) type(*editor, 0, c.key);
    type(*editor, 1, "blue");
    editor->saveButtonDidTouch();
    settle();
    // A saved case has already popped its editor, so it skips the pop at the end of the loop;
    // later cases run with that key added.
    if (c.message.empty()) {
      ASSERT_TRUE(writeDone());
      EXPECT_EQ(thingOperations().back(), "PutMetadataAttributeValues");
      EXPECT_EQ(thingScreen->thing->attributes()->value(c.key), "blue");
      continue;
    }
    ASSERT_NE(alert(), nullptr);
    // Both refusals share this title; the message carries the cause, naming "color" for the
    // existing key.
    EXPECT_EQ(alert()->alertTitle(), editorKey("THING_ATTRIBUTE_NAME_ALREADY_EXIST_TITLE"));
    EXPECT_NE(alert()->message()->find(c.message), std::string::npos) << *alert()->message();
    // Action 1 dismisses the alert; the editor stays and is popped by hand before the next case.
    alert()->tapAction(1);
    settle();
    EXPECT_TRUE(thingRequests().empty());
    navigation()->popViewController(false);
    settle();
  }
}

TEST_F(EditAttributeTest, ValueChangeSavesWithoutCheckAndRenameRemovesTheOldKey) {
  auto editor = edit(Mode::edit(Attribute("color", "red"), Kind::other));
  EXPECT_EQ(editor->title(), "color");
  // Editing an existing attribute adds a second section, which holds the delete row.
  EXPECT_EQ(editor->tableView.lock()->numberOfSections(), 2);
  type(*editor, 1, "green");
  editor->saveButtonDidTouch();
  ASSERT_TRUE(writeDone());
  // A value-only change sends a single put, with no key check.
  EXPECT_EQ(thingOperations(), std::vector<std::string>{"PutMetadataAttributeValues"});
  EXPECT_EQ(thingScreen->thing->attributes()->value("color"), "green");

  // Renaming "size" to "fit": put the new key, then remove the old one.
  editor = edit(Mode::edit(Attribute("size", "L"), Kind::other));
  type(*editor, 0, "fit");
  editor->saveButtonDidTouch();
  // Three requests in all: the earlier put at index 0, then the put of "fit" and the removal of
  // "size", in that order.
  ASSERT_TRUE(waitFor([&] { return thingRequests().size() == 3 && navigation()->viewControllers().size() == 1; }));
  const auto sent = thingRequests();
  EXPECT_EQ(sent[1]["operationName"], "PutMetadataAttributeValues");
  EXPECT_EQ(sent[1]["variables"]["key"], "fit");
  EXPECT_EQ(sent[2]["operationName"], "RemoveMetadataAttribute");
  EXPECT_EQ(sent[2]["variables"]["key"], "size");
  EXPECT_EQ(thingScreen->thing->attributes()->value("fit"), "L");
  EXPECT_FALSE(thingScreen->thing->attributes()->value("size"));
  // thingUpdated marks that the thing screen's thing changed.
  EXPECT_TRUE(thingScreen->thingUpdated);

  // Renaming onto another existing key is refused.
  editor = edit(Mode::edit(Attribute("fit", "L"), Kind::other));
  type(*editor, 0, "color");
  editor->saveButtonDidTouch();
  settle();
  ASSERT_NE(alert(), nullptr);
  // The alert names the key that already exists.
  EXPECT_NE(alert()->message()->find("color"), std::string::npos);
}

TEST_F(EditAttributeTest, NameOfAThingWithoutOneIsCreatedUnderItsReservedKey) {
  // Name mode on a thing without a name attribute shows a single row for the value.
  auto editor = edit(Mode::edit(std::nullopt, Kind::name));
  EXPECT_EQ(editor->title(), editorKey("THING_NAME"));
  EXPECT_EQ(editor->tableView.lock()->numberOfRows(0), 1);
  type(*editor, 0, "Big pump");
  ASSERT_TRUE(editor->attribute);
  // Typing creates the attribute under the reserved key "rq:name".
  EXPECT_EQ(editor->attribute->key(), "rq:name");
  editor->saveButtonDidTouch();
  ASSERT_TRUE(writeDone());
  const auto sent = thingRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["operationName"], "UpdateThingName");
  EXPECT_EQ(sent[0]["variables"]["value"], "Big pump");
  // The request carries the new value and no existing name key, since the thing had none.
  EXPECT_TRUE(!sent[0]["variables"].contains("nameAttributeKey") || sent[0]["variables"]["nameAttributeKey"].is_null());
  EXPECT_EQ(thingScreen->thing->name().value(), "Big pump");
  // Both the thing and the thing screen's title take the new name.
  EXPECT_EQ(thingScreen->title(), "Big pump");
}

TEST_F(EditAttributeTest, SelectModeSavesNothingAndARowSendsItsKey) {
  // Select mode lists the candidate attributes, here two rows, and their text fields cannot be
  // edited.
  auto editor = edit(Mode::select(Attribute("rq:uniqueId", "U-1"), Kind::uniqueId, {Attribute("color", "red"), Attribute("size", "L")}));
  EXPECT_EQ(editor->tableView.lock()->numberOfRows(0), 2);
  EXPECT_FALSE(row(*editor, 1)->valueTextField.lock()->isEnabled());
  // Save does nothing in select mode: no alert and no request.
  editor->saveButtonDidTouch();
  settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(thingRequests().empty());
  // Tapping a row sends the choice, moving the unique id to that row's key, "size".
  ASSERT_TRUE(editor->tableView.lock()->tapRow({0, 1}));
  ASSERT_TRUE(writeDone());
  const auto sent = thingRequests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["operationName"], "UpdateThingUniqueId");
  EXPECT_EQ(sent[0]["variables"]["uniqueIdAttributeKey"], "size");
  EXPECT_EQ(thingScreen->thing->uniqueId()->key(), "size");
}

TEST_F(EditAttributeTest, ReturnMovesFromKeyToValueThenSaves) {
  auto editor = edit(Mode::create());
  type(*editor, 0, "weight");
  auto keyField = row(*editor, 0)->valueTextField.lock();
  // The key row's Return is "next" and moves focus to the value row; the value row's Return is
  // "done" and saves.
  EXPECT_EQ(keyField->returnKeyType(), platform::ReturnKeyType::next);
  ASSERT_TRUE(keyField->pressReturn());
  settle();
  auto valueField = row(*editor, 1)->valueTextField.lock();
  EXPECT_TRUE(valueField->isFirstResponder());
  EXPECT_EQ(valueField->returnKeyType(), platform::ReturnKeyType::done);
  // The value field already has focus, so the text is inserted directly.
  valueField->insertText("12 kg");
  ASSERT_TRUE(valueField->pressReturn());
  ASSERT_TRUE(writeDone());
  EXPECT_EQ(thingScreen->thing->attributes()->value("weight"), "12 kg");

  // A single-row editor: Return does nothing.
  editor = edit(Mode::edit(std::nullopt, Kind::uniqueId));
  auto field = row(*editor, 0)->valueTextField.lock();
  ASSERT_TRUE(field->becomeFirstResponder());
  ASSERT_TRUE(field->pressReturn());
  settle();
  EXPECT_EQ(navigation()->viewControllers().back(), editor);
  // Still one request, the put from the first half: the unique-id editor neither saved nor popped.
  EXPECT_EQ(thingRequests().size(), 1u);
}

TEST_F(EditAttributeTest, DeleteRowIsPureRedAndOnlyForTheManageRight) {
  auto editor = edit(Mode::edit(Attribute("color", "red"), Kind::other));
  // The delete row sits at section 1, row 0.
  auto deleteCell = std::dynamic_pointer_cast<ButtonTableViewCell>(editor->tableView.lock()->cellForRow({1, 0}));
  ASSERT_TRUE(deleteCell);
  // Pure red: red 1, green 0, blue 0, alpha 1.
  EXPECT_EQ(deleteCell->button.lock()->titleColor(platform::ControlState::normal), std::optional(platform::Color{1, 0, 0, 1}));
  deleteCell->buttonDidTouch();
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_NE(alert()->message()->find("color"), std::string::npos);
  // Action 1 confirms the deletion, which sends a single removal.
  ASSERT_TRUE(alert()->tapAction(1));
  ASSERT_TRUE(writeDone());
  EXPECT_EQ(thingOperations(), std::vector<std::string>{"RemoveMetadataAttribute"});
  EXPECT_FALSE(thingScreen->thing->attributes()->value("color"));

  signOut();
  // Signed in again with no rights: the delete section is gone, and the one remaining row is the
  // value row.
  signIn("rq:user:halvane#2", {});
  editor = edit(Mode::edit(Attribute("size", "L"), Kind::other));
  EXPECT_EQ(editor->tableView.lock()->numberOfSections(), 1);
  EXPECT_EQ(editor->tableView.lock()->numberOfRows(0), 1);
  EXPECT_EQ(row(*editor, 0)->attributeType, EditAttributeTableViewCell::AttributeType::value);
}

// Each write's answer hides the overlay, also when the editor was left
// (back) while the write ran: the overlay sits on the navigation screen's
// view, over the thing screen, and nothing else would hide it.
TEST_F(EditAttributeTest, LeavingDuringAWriteStillHidesTheOverlay) {
  struct Case {
    const char* name;
    Mode mode;
    bool remove;  // through the delete row, else typed and saved
  };
  const Case cases[] = {
      {"new attribute", Mode::create(), false},
      {"name", Mode::edit(std::nullopt, Kind::name), false},
      {"delete", Mode::edit(Attribute("color", "red"), Kind::other), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = edit(c.mode);
    // Holding the endpoint keeps the write pending until it is released below.
    peer.hold("/thing/graphql/");
    if (c.remove) {
      std::dynamic_pointer_cast<ButtonTableViewCell>(editor->tableView.lock()->cellForRow({1, 0}))->buttonDidTouch();
      settle();
      ASSERT_TRUE(alert() && alert()->tapAction(1));
    } else {
      type(*editor, 0, "weight");
      // Create mode has key and value rows; name mode has one row, so there "weight" becomes the
      // name.
      if (c.mode.kind == Mode::Kind::create) type(*editor, 1, "12 kg");
      editor->saveButtonDidTouch();
    }
    settle();
    // Exactly one overlay sits on the navigation screen's view while the write waits.
    const auto overlays = platform::ProgressHUD::allHUDs(*navigation()->view());
    ASSERT_EQ(overlays.size(), 1u);
    navigation()->popViewController(true);
    settle();
    // Once popped and with the local reference dropped, the editor is destroyed, so hiding the
    // overlay cannot depend on it.
    const std::weak_ptr<EditAttributeViewController> left = editor;
    editor.reset();
    EXPECT_TRUE(left.expired());
    peer.release("/thing/graphql/");
    // The answer arrives only after the release, and the overlay must still hide.
    EXPECT_TRUE(waitFor([&] { return overlays.front()->isHidden(); }));
  }
}

// A write counts only when the platform's answer confirms it: a failure, no
// data, or a payload that is null or lacks its record all keep the input.
TEST_F(EditAttributeTest, FailedWriteKeepsTheInputAndTellsNobody) {
  // A 500 answer with a plain-text body.
  const json down{{"status", 500}, {"body", "down"}};
  // Wraps `data` in the {"json": {"data": ...}} envelope the peer answers with.
  const auto answer = [](json data) { return json{{"json", {{"data", std::move(data)}}}}; };
  struct Case {
    const char* name;
    Mode mode;
    json script;
    bool remove;  // through the delete row, else "green" typed into the value and saved
  };
  const Case cases[] = {
      {"server down", Mode::edit(Attribute("color", "red"), Kind::other), down, false},
      {"no data", Mode::edit(Attribute("color", "red"), Kind::other), answer(nullptr), false},
      {"empty data", Mode::edit(Attribute("color", "red"), Kind::other), answer(json::object()), false},
      {"null payload", Mode::edit(Attribute("color", "red"), Kind::other), answer({{"putMetadataAttributeValues", nullptr}}), false},
      {"payload without its item", Mode::edit(Attribute("color", "red"), Kind::other),
       answer({{"putMetadataAttributeValues", {{"__typename", "PutMetadataAttributeValuesPayload"}, {"item", nullptr}}}}), false},
      {"payload of another type", Mode::edit(Attribute("color", "red"), Kind::other), answer({{"putMetadataAttributeValues", "done"}}),
       false},
      {"name, null payload", Mode::edit(Attribute("rq:name", "Pump"), Kind::name), answer({{"updateThingName", nullptr}}), false},
      {"delete, null payload", Mode::edit(Attribute("color", "red"), Kind::other), answer({{"removeMetadataAttribute", nullptr}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = c.script;
    // "times" = 1 limits the scripted answer to the next request, so each case starts clean.
    script["times"] = 1;
    peer.script("/thing/graphql/", script);
    auto editor = edit(c.mode);
    if (c.remove) {
      std::dynamic_pointer_cast<ButtonTableViewCell>(editor->tableView.lock()->cellForRow({1, 0}))->buttonDidTouch();
      settle();
      ASSERT_TRUE(alert() && alert()->tapAction(1));
      settle();
    } else {
      // Value edits of a plain attribute type into row 1; the name editor keeps its value in row
      // 0.
      type(*editor, c.mode.type == Kind::other ? 1 : 0, "green");
      editor->saveButtonDidTouch();
    }
    // Each case ends in an alert, with the editor still on top of the stack.
    ASSERT_TRUE(writeDone());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(navigation()->viewControllers().back(), editor);
    if (!c.remove) {
      // The typed value stays in the editor, ready to be saved again.
      EXPECT_EQ(editor->attribute->value(), "green");
    }
    // Nothing reached the thing: color stays red and the thing is not marked updated.
    EXPECT_EQ(thingScreen->thing->attributes()->value("color"), "red");
    EXPECT_FALSE(thingScreen->thingUpdated);
    // Dismisses the error alert and leaves the editor before the next case.
    ASSERT_TRUE(alert()->tapAction(1));
    navigation()->popViewController(false);
    settle();
  }
}

}  // namespace
}  // namespace halvane
