// The whole engine driven as a user would: a form of every kind of row,
// each mandatory, shown in a window; validated empty, filled through its
// cells and screens (typing, wheels, switch, search, pictures, a stroke, a
// scan, a picture from the loopback server), validated again and read back;
// the same form in preview; and everything freed once the window lets go.

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Locale.h"
#include "platform/testing/CodePictures.h"
#include "platform/testing/TestServer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenDescriber.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tindra/BarcodeFieldCell.h"
#include "tindra/FieldCells.h"
#include "tindra/Form.h"
#include "tindra/ImageComponent.h"
#include "tindra/PictureCells.h"
#include "tindra/Section.h"
#include "tindra/Select.h"
#include "tindra/SignatureCell.h"
#include "tindra/SimpleCells.h"
#include "CameraFilm.h"
#include "FormTestSupport.h"
#include "platform/testing/WaitBound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tindra_end_to_end_tests {

using namespace tindra;
using namespace std::chrono_literals;
using Pictures = std::vector<platform::Image>;

// Fixed instants with times of day, so picked values compare exactly: 09:00 on 14 March for the
// date field and 15:30 on 1 June for the wheel picker.
const Date kDue = Date(std::chrono::sys_days(std::chrono::year(2025) / 3 / 14)) + 9h;
const Date kDay = Date(std::chrono::sys_days(std::chrono::year(2025) / 6 / 1)) + 15h + 30min;

// Every kind of row, each value row with a mandatory rule named after it.
struct EveryKind {
  std::shared_ptr<FieldComponent> name;
  std::shared_ptr<NumericFieldComponent> count;
  std::shared_ptr<DecimalFieldComponent> weight;
  std::shared_ptr<DateFieldComponent> due;
  std::shared_ptr<BarcodeFieldComponent> tag;
  std::shared_ptr<DatePickerComponent> day;
  std::shared_ptr<SwitchComponent> done;
  std::shared_ptr<SelectComponent> city;
  std::shared_ptr<TextAreaComponent> notes;
  // The label row has no value rule; it only shows text.
  std::shared_ptr<LabelComponent> about;
  // Loads its picture from the served address and has no required rule, so it never adds a
  // validation error.
  std::shared_ptr<ImageComponent> diagram;
  std::shared_ptr<ImagePickerComponent> photo;
  std::shared_ptr<MultipleImagePickerComponent> photos;
  std::shared_ptr<SignatureComponent> sign;
  std::shared_ptr<Form> form;

  // Builds fourteen rows in three sections. Every row except the label and the image gets a
  // required rule whose message is the label followed by " is missing", which makes twelve rules.
  EveryKind(DisplayMode mode, const std::string& diagramAddress) {
    // Each text row uses its label as its placeholder, so the driver can find the field by that
    // label.
    const auto placeholder = [](auto& field) { field.setPlaceholder(field.label()); };
    name = FieldComponent::make("Name", [&](FieldComponent& c) { placeholder(c); });
    count = NumericFieldComponent::make("Count", [&](NumericFieldComponent& c) { placeholder(c); });
    weight = DecimalFieldComponent::make("Weight", [&](DecimalFieldComponent& c) { placeholder(c); });
    due = DateFieldComponent::make("Due", [&](DateFieldComponent& c) { placeholder(c); });
    tag = BarcodeFieldComponent::make("Tag", [&](BarcodeFieldComponent& c) {
      placeholder(c);
      // The tag row reads only QR codes and cannot be typed into, so a scan is its only way to get
      // a value.
      c.setTypes({platform::MetadataObjectType::qr});
      c.setBarcodeEditable(false);
    });
    day = DatePickerComponent::make("Day");
    done = SwitchComponent::make("Done");
    city = SelectComponent::make("City", Choices{std::make_shared<StringSelectableValue>("Paris", "fr"),
                                                 std::make_shared<StringSelectableValue>("Lyon", "ly")});
    notes = TextAreaComponent::make("Notes");
    about = LabelComponent::make("About");
    diagram = ImageComponent::make("Diagram", [&](ImageComponent& c) { c.setUrl(diagramAddress); });
    photo = ImagePickerComponent::make("Photo");
    // The photo list is capped at three pictures.
    photos = MultipleImagePickerComponent::make("Photos", [](MultipleImagePickerComponent& c) { c.setMaxImages(3); });
    sign = SignatureComponent::make("Sign");
    required(*name), required(*count), required(*weight), required(*due), required(*tag), required(*day), required(*done);
    required(*city), required(*notes), required(*photo), required(*photos), required(*sign);
    form = Form::make("Inspection", mode);
    form << (Section::make("Text") << name << count << weight << due << tag)
         << (Section::make("Choices") << day << done << city << notes)
         << (Section::make("Media") << about << diagram << photo << photos << sign);
  }
  // Takes the rule's type from C::Value, so each rule checks the same value type its component
  // holds.
  template <class C>
  static void required(C& component) {
    component.add(RequiredRule<typename C::Value>(component.label() + " is missing"));
  }
  // Rows come back in form order across all sections, which is also the order the preview test
  // taps them in.
  std::vector<std::shared_ptr<Component>> rows() const { return form->components(); }
};

class EngineEndToEnd : public ::testing::Test {
 protected:
  // Sets the locale to en_US so "2.5" parses with a decimal point. Also serves a 6x4 PNG with
  // status 200 at /diagram.png for the image row.
  EngineEndToEnd() {
    platform::Locale::setCurrent("en_US");
    const auto bytes = test::solidPicture(6, 4, 90).pngData().value();
    server.answer("/diagram.png", {200, {{"Content-Type", "image/png"}}, std::string(bytes.begin(), bytes.end())});
  }
  // Detaches the form screen from the window and lets the run loop settle. This destructor body
  // runs before the screen, server, camera and fixture members are destroyed.
  ~EngineEndToEnd() override {
    fixture.window()->setRootViewController(nullptr);
    fixture.settle();
  }

  // The row of `component` brought into view; its cell.
  template <class C>
  std::shared_ptr<C> cellOf(const std::shared_ptr<Component>& component) {
    const auto table = screen->formViewController()->tableView();
    table->scrollToRow(component->indexPath().value(), platform::TableViewScrollPosition::middle, false);
    fixture.window()->layoutIfNeeded();
    fixture.settle();
    return std::dynamic_pointer_cast<C>(component->baseCell());
  }
  // Brings the row into view first, so the table has a cell to tap, then settles so any screen the
  // tap opens is in place.
  void tapRow(const std::shared_ptr<Component>& component) {
    cellOf<BaseCell>(component);
    ASSERT_TRUE(screen->formViewController()->tableView()->tapRow(component->indexPath().value()));
    fixture.settle();
  }
  platform::Responder* focused() const { return fixture.window()->firstResponder(); }
  // Writes a 5x5 picture of one shade into the fixture's home folder, naming the file after the
  // shade. The shade lets later checks tell pictures apart by their first pixel byte.
  std::string pictureFile(std::uint8_t shade) {
    return test::writePictureFile(fixture.home() / ("pick" + std::to_string(shade) + ".png"), test::solidPicture(5, 5, shade));
  }
  bool runUntil(const std::function<bool()>& condition) { return platform::test::runMainUntil(condition); }
  // What the screen shows on top of the form screen: another screen pushed
  // or presented, or focus.
  bool somethingOpened() const {
    return screen->topViewController() != screen->formViewController().get() || screen->presentedViewController() ||
           screen->formViewController()->presentedViewController() || focused();
  }

  // Loads the engine's nibs and gives the validation alert real texts for its title and button
  // keys.
  test::FormFixture fixture{test::engineNibs(), {{"FORM_PICTURE_SELECT_ERROR", "Error"}, {"FORM_PICTURE_SELECT_OK", "OK"}}};
  // While this member lives, the camera is authorized and is the only device, and the alert-sound
  // log starts empty.
  test::Film camera;
  platform::TestServer server;
  std::shared_ptr<TindraViewController> screen;
};

// Weak pointers are taken inside the block and checked after it ends, to prove the form, its cells
// and its screens are released.
TEST_F(EngineEndToEnd, EveryKindFilledThroughItsCellsValidatesAndReadsBack) {
  std::weak_ptr<Form> weakForm;
  std::vector<std::weak_ptr<BaseCell>> weakCells;
  std::weak_ptr<ImagePickerViewController> weakPicker;
  std::weak_ptr<BarcodeScanViewController> weakScanner;
  {
    EveryKind kinds(DisplayMode::editing, server.url("/diagram.png"));
    // Fourteen rows: five in Text, four in Choices and five in Media.
    ASSERT_EQ(kinds.rows().size(), 14u);
    screen = fixture.showForm(kinds.form);

    // Empty: the first mandatory row in form order fails; the alert's button
    // scrolls there and gives it focus.
    const auto errors = screen->validate(true);
    // All twelve required rules fail on the empty form.
    EXPECT_EQ(errors.size(), 12u);
    auto* alert = platform::topOfWindow(*fixture.window()).alert;
    ASSERT_NE(alert, nullptr);
    // The alert reports only the first failing row in form order, and Name comes first.
    EXPECT_EQ(alert->message(), "Name is missing");
    ASSERT_TRUE(fixture.driver().tap("OK"));
    // The wait gives the scroll and the focus change triggered by the alert's button time to
    // finish.
    fixture.driver().wait(400ms);
    EXPECT_EQ(focused(), cellOf<FieldCell>(kinds.name)->field().get());

    // Typing along the focus chain; the scan-only field ends it.
    ASSERT_TRUE(fixture.driver().type("Name", "Ada"));
    // Return moves focus to the next field in form order.
    ASSERT_TRUE(fixture.driver().pressReturn("Name"));
    EXPECT_EQ(focused(), cellOf<NumericFieldCell>(kinds.count)->field().get());
    ASSERT_TRUE(fixture.driver().type("Count", "42"));
    ASSERT_TRUE(fixture.driver().pressReturn("Count"));
    EXPECT_EQ(focused(), cellOf<DecimalFieldCell>(kinds.weight)->field().get());
    ASSERT_TRUE(fixture.driver().type("Weight", "2.5"));
    ASSERT_TRUE(fixture.driver().pressReturn("Weight"));
    auto dueCell = cellOf<DateFieldCell>(kinds.due);
    // For the date field, the cell itself holds focus, not its text field.
    EXPECT_EQ(focused(), dueCell.get()) << "the date field takes focus with its picker in place of the keyboard";
    dueCell->datePicker()->pick(kDue);
    // Returning from the due field would pass focus on. The next row, the tag, is scan-only and
    // takes none, so focus ends.
    screen->formViewController()->textInputShouldReturn(*dueCell->field(), *dueCell);
    EXPECT_EQ(focused(), nullptr);

    // The scan: one code filmed by the camera.
    camera.film(platform::testing::codePicture(ZXing::BarcodeFormat::QRCode, "T-9"), 1000);
    auto tagCell = cellOf<BarcodeFieldCell>(kinds.tag);
    ASSERT_TRUE(tagCell->scanButton()->tap());
    auto* scanner = dynamic_cast<BarcodeScanViewController*>(screen->topViewController());
    ASSERT_NE(scanner, nullptr);
    // Holds the scanner only weakly, so the release check at the end can see it freed.
    weakScanner = std::static_pointer_cast<BarcodeScanViewController>(scanner->shared_from_this());
    fixture.settle();
    ASSERT_TRUE(runUntil([&] { return kinds.tag->value().has_value(); }));
    fixture.driver().wait(1s);
    // After a read, the scanner goes back to the form and plays exactly one alert sound.
    EXPECT_EQ(screen->topViewController(), screen->formViewController().get());
    EXPECT_EQ(platform::playedAlertSounds().size(), 1u);

    // Wheels, the switch, search and pick, the text area.
    cellOf<DatePickerCell>(kinds.day)->picker()->pick(kDay);
    cellOf<SwitchCell>(kinds.done)->uiSwitch()->toggle(true);
    tapRow(kinds.city);
    auto* choices = dynamic_cast<SelectFormViewController*>(screen->topViewController());
    ASSERT_NE(choices, nullptr);
    choices->view()->layoutIfNeeded();
    // Searching "ly" leaves Lyon as the first row, so tapping row 0 of section 0 picks it and
    // stores its value "ly".
    choices->navigationItem().searchController->type("ly");
    ASSERT_TRUE(choices->tableView()->tapRow({0, 0}));
    fixture.driver().wait(1s);
    EXPECT_EQ(screen->topViewController(), screen->formViewController().get());
    auto notesCell = cellOf<TextAreaCell>(kinds.notes);
    ASSERT_TRUE(notesCell->cellBecomeFirstResponder());
    ASSERT_TRUE(notesCell->textView()->insertText("ok"));
    // Ending editing commits the text typed into the text area.
    screen->formViewController()->endEditing();

    // The picture from the loopback server.
    auto diagramCell = cellOf<ImageCell>(kinds.diagram);
    // On failure, the message tells whether the row had no cell or a cell of another type.
    ASSERT_NE(diagramCell, nullptr) << (kinds.diagram->baseCell() ? "other cell" : "no cell");
    ASSERT_TRUE(runUntil([&] { return diagramCell->componentImageView()->image().has_value(); }));
    // The width 6 matches the PNG the server sends.
    EXPECT_EQ(diagramCell->componentImageView()->image()->pixelWidth(), 6);

    // One picture, then two in the list with one deleted.
    tapRow(kinds.photo);
    ASSERT_TRUE(fixture.driver().pick(pictureFile(11)));
    // Each tap opens a fresh picker. weakPicker keeps the last one, so the release check covers
    // it.
    for (const std::uint8_t shade : {21, 22}) {
      tapRow(kinds.photos);
      weakPicker = cellOf<MultipleImagePickerCell>(kinds.photos)->picker();
      ASSERT_TRUE(fixture.driver().pick(pictureFile(shade)));
    }
    auto photosCell = cellOf<MultipleImagePickerCell>(kinds.photos);
    photosCell->collectionView()->layoutIfNeeded();
    // Item 1 holds the second pick (shade 22), as the read-back of shade 21 below shows.
    auto newest = std::dynamic_pointer_cast<PickerAddCollectionViewCell>(photosCell->collectionView()->cellForItem({0, 1}));
    ASSERT_NE(newest, nullptr);
    ASSERT_TRUE(newest->deleteButton()->tap());

    // A stroke.
    cellOf<SignatureCell>(kinds.sign)->signatureView()->stroke({{20, 20}, {120, 40}});

    // Filled: nothing fails and every value reads back as entered.
    EXPECT_TRUE(screen->validate(true).empty());
    fixture.settle();
    EXPECT_EQ(platform::topOfWindow(*fixture.window()).alert, nullptr);
    EXPECT_EQ(kinds.name->value(), "Ada");
    EXPECT_EQ(kinds.count->value(), 42);
    EXPECT_EQ(kinds.weight->value(), 2.5f);
    EXPECT_EQ(kinds.due->value(), kDue);
    EXPECT_EQ(kinds.tag->value(), "T-9");
    EXPECT_EQ(kinds.day->value(), kDay);
    EXPECT_EQ(kinds.done->value(), true);
    EXPECT_EQ(kinds.city->value(), "ly");
    EXPECT_EQ(kinds.notes->value(), "ok");
    ASSERT_TRUE(kinds.photo->value());
    // The first pixel byte is the shade the file was written with, which identifies the picked
    // picture.
    EXPECT_EQ(kinds.photo->value()->pixels()[0], 11);
    ASSERT_EQ(kinds.photos->value().value_or(Pictures{}).size(), 1u);
    EXPECT_EQ(kinds.photos->value()->front().pixels()[0], 21) << "the newer picture was the one deleted";
    ASSERT_TRUE(kinds.sign->value());
    // The signature picture is as wide as the signature view's bounds.
    EXPECT_EQ(kinds.sign->value()->pixelWidth(), static_cast<int>(cellOf<SignatureCell>(kinds.sign)->signatureView()->bounds().width()));

    weakForm = kinds.form;
    for (const auto& row : kinds.rows())
      if (const auto cell = row->baseCell()) weakCells.push_back(cell);
  }
  // Only rows that had a cell are tracked, and at least five did.
  EXPECT_GE(weakCells.size(), 5u);

  // Once the window lets go, the form, its cells and its screens are freed.
  fixture.window()->setRootViewController(nullptr);
  screen.reset();
  fixture.driver().wait(1s);
  EXPECT_TRUE(weakForm.expired());
  for (const auto& cell : weakCells) EXPECT_TRUE(cell.expired());
  EXPECT_TRUE(weakPicker.expired());
  // The camera's output queue may still hold the scan screen for the length
  // of a delivery that was under way.
  EXPECT_TRUE(runUntil([&] { return weakScanner.expired(); }));
}

// In preview, tapping any row or asking its cell for focus opens nothing. The scan button refuses,
// and a stroke neither draws nor sets the signature.
TEST_F(EngineEndToEnd, InPreviewNothingTakesFocusOrOpens) {
  EveryKind kinds(DisplayMode::preview, server.url("/diagram.png"));
  // Gives the photo list one picture before the form is shown.
  kinds.photos->setValue(Pictures{test::solidPicture(2, 2, 1)});
  screen = fixture.showForm(kinds.form);
  for (const auto& row : kinds.rows()) {
    SCOPED_TRACE(row->label());
    tapRow(row);
    EXPECT_FALSE(somethingOpened());
    if (const auto cell = row->baseCell()) {
      EXPECT_FALSE(cell->cellBecomeFirstResponder());
    }
    EXPECT_FALSE(somethingOpened());
  }
  EXPECT_FALSE(cellOf<BarcodeFieldCell>(kinds.tag)->scanButton()->tap());
  EXPECT_TRUE(cellOf<SignatureCell>(kinds.sign)->signatureView()->path().isEmpty());
  cellOf<SignatureCell>(kinds.sign)->signatureView()->stroke({{1, 1}, {9, 9}});
  EXPECT_EQ(kinds.sign->value(), std::nullopt);
  EXPECT_FALSE(somethingOpened());
  // Preview does not fill in values, so the required rules still fail.
  EXPECT_TRUE(screen->validate(false).size() > 0) << "preview values are not filled in";
}

}  // namespace tindra_end_to_end_tests
