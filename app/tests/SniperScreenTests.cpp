// The still-image scan screen made by the feature registry: opened with or
// without a picture, the source choice, the picker, a failed scan and its
// retry; and the full-screen scanner.

#include <gtest/gtest.h>

#include <fstream>

#include "Components/Features/FeatureConfig.h"
#include "modules/common/ErrorView.h"
#include "modules/scanner/controller/ScannerViewController.h"
#include "modules/sniper/controller/OverlayView.h"
#include "modules/sniper/controller/SniperViewController.h"
#include "ombrix/ScannerView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextCase.h"
#include "platform/media/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pickers.h"
#include "tests/ScanScreensFixture.h"

namespace halvane {
namespace {

// Expected texts come from the main bundle's localized strings, so the checks hold whichever
// language the bundle resolves.
std::string sniperKey(std::string_view key) { return platform::Bundle::main()->localizedString(key); }

// Keeps a count of cancels and every list of found codes in arrival order, so tests can check both
// that a code came back and that no cancel was sent.
class RecordingSniperDelegate final : public SniperViewControllerDelegate {
 public:
  void sniperDidCancel(SniperViewController&) override { ++cancels; }
  void sniper(SniperViewController&, const std::vector<std::string>& didFind) override { found.push_back(didFind); }
  int cancels = 0;
  std::vector<std::vector<std::string>> found;
};

// Load failures are reported as test failures along with the image's load error.
platform::Image samplePicture() {
  auto path = platform::Bundle::main()->pathForResource("quorb-ring-positive", "png", "samples");
  EXPECT_TRUE(path);
  auto image = platform::Image::load(*path);
  EXPECT_TRUE(image) << image.error();
  return *image;
}

class SniperScreenTest : public test::ScanScreensTest {
 protected:
  void SetUp() override {
    ScanScreensTest::SetUp();
    root = std::make_shared<test::TitledScreen>("Scan");
    screens.show(root);
  }

  // The screen of Feature.sniper presented over the root.
  std::shared_ptr<SniperViewController> open(std::optional<platform::Image> image) {
    // The cast yields null if the registry builds another screen type; the delegate is set before
    // presenting so callbacks made during presentation reach it, and advance(1) lets the
    // presentation finish.
    auto screen = std::dynamic_pointer_cast<SniperViewController>(
        FeatureConfig::shared()->viewController(Feature(Feature::Sniper{std::move(image)})));
    EXPECT_TRUE(screen);
    if (!screen) return nullptr;
    screen->delegate = delegate;
    root->present(screen, true);
    advance(1);
    return screen;
  }
  platform::ViewController* top() const { return screens.window()->topPresentedViewController(); }
  platform::AlertController* choice() const { return dynamic_cast<platform::AlertController*>(top()); }
  // Actions are matched by their localized title; returns false when no alert is on top or no
  // action carries that title.
  bool tapChoice(const std::string& key) {
    auto* alert = choice();
    if (!alert) return false;
    for (const auto& action : alert->actions())
      if (action->title() == sniperKey(key)) return alert->tapAction(action);
    return false;
  }
  // A PNG file of the picture, for the picker.
  std::filesystem::path pictureFile(const platform::Image& image, const std::string& name) {
    const auto path = screens.home() / name;
    const auto png = image.pngData();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    return path;
  }

  std::shared_ptr<test::TitledScreen> root;
  std::shared_ptr<RecordingSniperDelegate> delegate = std::make_shared<RecordingSniperDelegate>();
};

TEST_F(SniperScreenTest, OpenedWithAPictureScansAtOnceAndHandsTheCodeBack) {
  auto sniper = open(samplePicture());
  ASSERT_TRUE(sniper);
  // With a picture given there is no source choice: the scan starts at once and the sample yields
  // the single code "4abcdefgh".
  EXPECT_EQ(choice(), nullptr) << "no source choice";
  EXPECT_EQ(sniper->modalTransitionStyle(), platform::ModalTransitionStyle::crossDissolve);
  ASSERT_TRUE(waitFor([&] { return !delegate->found.empty(); }));
  EXPECT_EQ(delegate->found, (std::vector<std::vector<std::string>>{{"4abcdefgh"}}));
  // The extra advance lets the dismissal after the result finish before the top screen is checked.
  advance(1);
  EXPECT_EQ(top(), root.get()) << "dismissed";
  EXPECT_EQ(delegate->cancels, 0);
}

TEST_F(SniperScreenTest, CancelAtTheSourceChoiceClosesAndTellsTheDelegate) {
  auto sniper = open(std::nullopt);
  ASSERT_NE(choice(), nullptr);
  EXPECT_EQ(choice()->alertTitle(), sniperKey("SCANNER_TAKE_PICTURE_TITLE"));
  EXPECT_EQ(choice()->preferredStyle(), platform::AlertControllerStyle::actionSheet);
  // Three actions: library, camera and cancel, the keys the tests below tap.
  ASSERT_EQ(choice()->actions().size(), 3u);
  ASSERT_TRUE(tapChoice("COMMON_DIALOG_CANCEL_BUTTON"));
  advance(1);
  EXPECT_EQ(top(), root.get());
  EXPECT_EQ(delegate->cancels, 1);
}

TEST_F(SniperScreenTest, CancelInThePickerComesBackToTheChoiceAndAFailedScanOffersARetry) {
  auto sniper = open(std::nullopt);
  ASSERT_TRUE(tapChoice("SCANNER_TAKE_PICTURE_LIBRARY"));
  advance(1);
  auto* picker = dynamic_cast<platform::ImagePickerController*>(top());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->sourceType(), platform::ImagePickerControllerSourceType::photoLibrary);
  // Cancelling the picker brings back the source choice and does not count as a delegate cancel.
  picker->cancel();
  advance(1);
  ASSERT_NE(choice(), nullptr) << "the choice again";
  EXPECT_EQ(delegate->cancels, 0);

  // A picture without tags: the error panel slides up with its retry.
  ASSERT_TRUE(tapChoice("SCANNER_TAKE_PICTURE_CAMERA"));
  advance(1);
  picker = dynamic_cast<platform::ImagePickerController*>(top());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->sourceType(), platform::ImagePickerControllerSourceType::camera);
  // A 64x64 RGBA image with every byte 255 takes 64 * 64 * 4 = 16384 bytes, a plain white picture
  // carrying no tag.
  const auto blank = *platform::Image::fromRGBA(64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255));
  ASSERT_TRUE(picker->pick(pictureFile(blank, "blank.png")));
  advance(1);
  auto panel = sniper->errorView.lock();
  // The error panel counts as shown once the bottom constraint reaches 20; its hidden value is the
  // -200 checked after the retry.
  ASSERT_TRUE(waitFor([&] { return sniper->bottomMessageConstrant.lock()->constant() == 20; }));
  EXPECT_EQ(panel->messageLabel.lock()->text(), sniperKey("SNIPER_SNACKBAR_MESSAGE"));
  // The action button shows its localized title in upper case.
  EXPECT_EQ(panel->actionButton()->title(), platform::uppercased(sniperKey("SNIPER_SNACKBAR_ACTION")));
  EXPECT_EQ(sniper->overlayView.lock()->backgroundColor(), platform::Color::clear());
  EXPECT_TRUE(delegate->found.empty());
  // The retry handler must be set, or the tap would have nothing to run.
  ASSERT_TRUE(panel->onActionClick);
  ASSERT_TRUE(panel->actionButton()->tap());
  advance(1);
  EXPECT_NE(choice(), nullptr);

  // The retry with a tag: the panel slides away, the code comes back.
  ASSERT_TRUE(tapChoice("SCANNER_TAKE_PICTURE_LIBRARY"));
  advance(1);
  picker = dynamic_cast<platform::ImagePickerController*>(top());
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->pick(pictureFile(samplePicture(), "tag.png")));
  advance(1);
  // The panel's constraint goes back to -200 as soon as the new picture is picked, before the scan
  // result arrives.
  EXPECT_EQ(sniper->bottomMessageConstrant.lock()->constant(), -200);
  ASSERT_TRUE(waitFor([&] { return !delegate->found.empty(); }));
  EXPECT_EQ(delegate->found, (std::vector<std::vector<std::string>>{{"4abcdefgh"}}));
}

TEST_F(SniperScreenTest, ScannerStartsItsCameraAndCloses) {
  // The scanner feature is wrapped in a navigation screen whose first child is the scanner itself.
  auto screen = FeatureConfig::shared()->viewController(Feature(Feature::Scanner{}));
  auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(screen);
  ASSERT_TRUE(navigation);
  auto scanner = std::dynamic_pointer_cast<ScannerViewController>(navigation->viewControllers().front());
  ASSERT_TRUE(scanner);
  root->present(navigation, true);
  advance(1);
  auto view = scanner->scannerView.lock();
  ASSERT_TRUE(view);
  // No camera here: the start is tried and fails.
  EXPECT_TRUE(waitFor([&] { return view->captureView()->status() == ombrix::CaptureView::Status::error; }));
  scanner->closeButtonDidTouch();
  advance(1);
  EXPECT_EQ(top(), root.get());
}

}  // namespace
}  // namespace halvane
