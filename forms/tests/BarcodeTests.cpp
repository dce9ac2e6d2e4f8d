// Barcode fields and their scan screen, with the camera filming generated
// code pictures: the kinds read, the field's kinds only, one scan per
// screen however many batches arrive, screens closed before the main
// queue's turn, typing allowed or not, and read-only fields.

#include "platform/dispatch/RunLoop.h"
#include "platform/media/Capture.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SystemSound.h"
#include "platform/testing/CodePictures.h"
#include "tindra/BarcodeFieldCell.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "CameraFilm.h"
#include "FormTestSupport.h"
#include "platform/testing/WaitBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace tindra_barcode_tests {

using namespace tindra;
using namespace std::chrono_literals;
namespace Kind = platform::MetadataObjectType;
using ZXing::BarcodeFormat;

// Each test gets a form fixture and a test camera; changes counts onChange calls on fields made by
// field(), and screen holds the form screen being shown.
class BarcodeTest : public ::testing::Test {
 protected:
  test::FormFixture fixture{test::engineNibs()};
  test::Film camera;
  int changes = 0;
  std::shared_ptr<TindraViewController> screen;

  // The screen is dropped and queued work is run before the members, the fixture included, are
  // destroyed.
  ~BarcodeTest() override {
    screen.reset();
    fixture.settle();
  }

  // Types default to defaultBarcodeTypes(); each change to the value adds one to changes.
  std::shared_ptr<BarcodeFieldComponent> field(std::vector<std::string> types = defaultBarcodeTypes()) {
    return BarcodeFieldComponent::make("Code", [&](BarcodeFieldComponent& c) { c.setTypes(types); })
        ->onChange([this](BarcodeFieldComponent&) { ++changes; });
  }
  // Each call leaves screen pointing at a new form screen holding one section.
  void show(std::vector<std::shared_ptr<Component>> components, DisplayMode mode = DisplayMode::editing) {
    auto form = Form::make("F", mode);
    auto section = Section::make("S");
    for (auto& c : components) section << c;
    form << section;
    screen = fixture.showForm(form);
  }
  static std::shared_ptr<BarcodeFieldCell> cellOf(const std::shared_ptr<Component>& component) {
    // Null when the component's cell is not a BarcodeFieldCell or has not been made.
    return std::dynamic_pointer_cast<BarcodeFieldCell>(component->baseCell());
  }
  // Taps the scan button; the scan screen it opened, if any, held at once
  // (a camera filming a code may close it as soon as the main queue runs).
  // `running`: waits until its camera runs, for codes handed in by the test.
  std::shared_ptr<BarcodeScanViewController> openScanner(const std::shared_ptr<BarcodeFieldComponent>& component, bool running = true) {
    cellOf(component)->scanButton()->tap();
    auto* top = dynamic_cast<BarcodeScanViewController*>(screen->topViewController());
    // The pointer is taken before settling, so the object outlives a scan screen that closes
    // itself once the main queue runs.
    const auto scanner = top ? std::static_pointer_cast<BarcodeScanViewController>(top->shared_from_this()) : nullptr;
    fixture.settle();
    if (scanner && running) {
      EXPECT_TRUE(runUntil([&] { return scanner->captureView()->state() == ombrix::CaptureView::State::started; }));
    }
    return scanner;
  }
  bool runUntil(const std::function<bool()>& condition) { return platform::test::runMainUntil(condition); }
  // Until the camera has filmed everything and read its last frame.
  void filmToTheEnd(std::size_t frames, BarcodeScanViewController& scanner) {
    EXPECT_TRUE(runUntil([&] {
      const auto output = scanner.captureView()->metadataCaptureOutput();
      // A count above the frames means the camera asked past its last frame, and an idle output
      // means that frame has been read.
      return camera.asked() > frames && output->isIdle();
    }));
    fixture.settle();
  }
  static std::vector<platform::MetadataObject> batch(const std::string& text) {
    // One QR code object that holds the text.
    return {{Kind::qr, text, {}, platform::MetadataObjectKind::machineReadableCode}};
  }
};

TEST_F(BarcodeTest, EachKindIsScannedIntoTheField) {
  const struct {
    BarcodeFormat format;
    std::string written;
    std::string type;
    std::string read;
  } cases[] = {
      {BarcodeFormat::Aztec, "AZ-1", Kind::aztec, "AZ-1"},
      {BarcodeFormat::Code128, "C128-42", Kind::code128, "C128-42"},
      {BarcodeFormat::Code39, "CODE39", Kind::code39, "CODE39"},
      {BarcodeFormat::Code93, "CODE93", Kind::code93, "CODE93"},
      {BarcodeFormat::DataMatrix, "DM-7", Kind::dataMatrix, "DM-7"},
      {BarcodeFormat::EAN13, "4006381333931", Kind::ean13, "4006381333931"},
      {BarcodeFormat::EAN8, "96385074", Kind::ean8, "96385074"},
      {BarcodeFormat::ITF, "00012345678905", Kind::itf14, "00012345678905"},
      {BarcodeFormat::PDF417, "PDF-417", Kind::pdf417, "PDF-417"},
      {BarcodeFormat::QRCode, "QR-1", Kind::qr, "QR-1"},
      {BarcodeFormat::UPCE, "01234565", Kind::upce, "01234565"},
  };
  // All cases share one fixture, so the sounds and change count are reset and screen is replaced
  // for each case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    platform::clearPlayedAlertSounds();
    changes = 0;
    auto code = field({c.type});
    show({code});
    // Filming starts before the tap and the scanner is not awaited: with a code in view, it may
    // read and close at once.
    camera.film(platform::testing::codePicture(c.format, c.written), 1000);
    auto scanner = openScanner(code, false);
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->title(), "Code");
    // The camera is set up for the field's one kind only.
    EXPECT_EQ(scanner->captureView()->configuration().metadataObjectTypes, std::vector<std::string>{c.type});
    ASSERT_TRUE(runUntil([&] { return code->value().has_value(); }));
    fixture.settle();
    EXPECT_EQ(code->value(), c.read);
    EXPECT_EQ(changes, 1);
    // One alert sound is played for the one scan.
    EXPECT_EQ(platform::playedAlertSounds(), std::vector<platform::SystemSoundID>{4095});
    // Only the form screen remains once the scan screen closes itself.
    EXPECT_EQ(screen->viewControllers().size(), 1u);
    EXPECT_EQ(cellOf(code)->field()->text(), c.read) << "the row is drawn again";
  }
}

TEST_F(BarcodeTest, AFieldReadsItsKindsOnly) {
  auto code = field({Kind::qr});
  show({code});
  // A Code 128 picture is held in front of a QR-only field: three frames give no value and no
  // sound, and the scan screen stays open.
  camera.film(platform::testing::codePicture(BarcodeFormat::Code128, "C128-42"), 3);
  auto scanner = openScanner(code);
  ASSERT_NE(scanner, nullptr);
  filmToTheEnd(3, *scanner);
  EXPECT_EQ(code->value(), std::nullopt);
  EXPECT_TRUE(platform::playedAlertSounds().empty());
  EXPECT_EQ(screen->topViewController(), scanner.get());
}

TEST_F(BarcodeTest, OneScanClosesOneScreenHoweverManyBatchesArrive) {
  auto code = field();
  show({code});
  auto scanner = openScanner(code);
  ASSERT_NE(scanner, nullptr);
  // Batches that hold no usable code are passed over.
  scanner->captureView(*scanner->captureView(), {{Kind::qr, std::nullopt, {}, platform::MetadataObjectKind::machineReadableCode},
                                                 {"face", "F", {}, platform::MetadataObjectKind::other}});
  fixture.settle();
  EXPECT_EQ(screen->topViewController(), scanner.get());
  EXPECT_TRUE(platform::playedAlertSounds().empty());
  // Three batches on the way before the main queue's turn.
  for (const char* text : {"first", "second", "third"}) scanner->captureView(*scanner->captureView(), batch(text));
  fixture.settle();
  // A one-second wait leaves room for any effect of the later batches to appear before the checks.
  fixture.driver().wait(1s);
  EXPECT_EQ(code->value(), "first");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(platform::playedAlertSounds().size(), 1u);
  EXPECT_EQ(screen->viewControllers().size(), 1u) << "the form screen stays";
  EXPECT_EQ(screen->topViewController(), screen->formViewController().get());
  // The camera is no longer running once a code is taken.
  EXPECT_NE(scanner->captureView()->state(), ombrix::CaptureView::State::started);
}

TEST_F(BarcodeTest, AScreenClosedBeforeTheHopOnlyStopsTheCameraAndVibrates) {
  auto code = field();
  show({code});
  auto scanner = openScanner(code);
  ASSERT_NE(scanner, nullptr);
  const auto camera = scanner->captureView();
  const std::weak_ptr<BarcodeScanViewController> gone = scanner;
  // The batch arrives, then the scan screen is popped and its last pointer dropped, all before the
  // main queue runs.
  scanner->captureView(*camera, batch("late"));
  screen->popViewController(false);
  scanner.reset();
  fixture.settle();
  // Only effects that need no screen remain: one alert sound and a stopped camera, while the field
  // gets no value and no change.
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(code->value(), std::nullopt);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(platform::playedAlertSounds().size(), 1u);
  EXPECT_NE(camera->state(), ombrix::CaptureView::State::started);
  EXPECT_EQ(screen->topViewController(), screen->formViewController().get());
}

TEST_F(BarcodeTest, ScanOnlyFieldsTakeNoFocusAndReadOnlyOnesOpenNothing) {
  auto before = FieldComponent::make("Name", [](FieldComponent& c) { c.setPlaceholder("Name"); });
  auto code = field();
  // The field can be scanned but not typed into.
  code->setBarcodeEditable(false);
  show({before, code});
  auto cell = cellOf(code);
  EXPECT_FALSE(cell->cellCanBecomeFirstResponder());
  EXPECT_FALSE(cell->cellBecomeFirstResponder());
  EXPECT_FALSE(cell->textFieldShouldBeginEditing(*cell->field()));
  // Typing in Name and pressing return moves focus on; the scan-only field refuses it, so no view
  // is left focused.
  ASSERT_TRUE(fixture.driver().type("Name", "x"));
  ASSERT_TRUE(fixture.driver().pressReturn("Name"));
  EXPECT_EQ(fixture.window()->firstResponder(), nullptr) << "the return key passes the scan-only field by";
  auto scanner = openScanner(code);
  ASSERT_NE(scanner, nullptr) << "scanning still works";
  scanner->captureView(*scanner->captureView(), batch("S-1"));
  fixture.settle();
  EXPECT_EQ(code->value(), "S-1");

  auto locked = field();
  locked->setValue("kept");
  // In preview mode the field is read-only.
  show({locked}, DisplayMode::preview);
  EXPECT_FALSE(cellOf(locked)->scanButton()->isEnabled());
  EXPECT_EQ(openScanner(locked), nullptr);
  // Calling openScanner directly on a read-only cell also pushes no screen.
  cellOf(locked)->openScanner();
  fixture.settle();
  EXPECT_EQ(screen->viewControllers().size(), 1u);
  // The scan button carries the round style, with a corner radius of half its height.
  EXPECT_EQ(cellOf(locked)->scanButton()->layer().cornerRadius, cellOf(locked)->scanButton()->frame().height() / 2);
}

}  // namespace tindra_barcode_tests
