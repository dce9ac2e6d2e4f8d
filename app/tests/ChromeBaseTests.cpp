// The shared chrome: navigation-bar look, loading overlay, error view,
// theme and the three buttons, on the manual clock.

#include "modules/common/ActionButton.h"
#include "modules/common/Appearance.h"
#include "modules/common/AvatarButton.h"
#include "modules/common/BaseViewController.h"
#include "modules/common/ErrorView.h"
#include "modules/common/LargeButton.h"
#include "modules/common/LoadingHUD.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/media/Image.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/testing/ServiceRequestBoundsScope.h"
#include "platform/testing/TestServer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageLoader.h"
#include "platform/ui/Screen.h"
#include "services/common/User.h"
#include "platform/testing/WaitBound.h"

namespace {

using namespace std::chrono_literals;
using platform::Color;

// Checks the shared screen chrome by driving real platform views under a ScreenFixture, which
// supplies a manual clock and a settle step. The navigation-bar tests push and pop screens and
// read the bar's look after each transition. The avatar tests pair a TestServer with a User saved
// by signIn and cleared in TearDown, then pump the main run loop until the button reports no
// download in flight. The animation checks read the AnimationJournal, which the action-button test
// clears first so that only its own springs are counted. kChromeWhite is the opaque white expected
// for tints and text throughout.
const Color kChromeWhite{1, 1, 1, 1};

// Overrides only the opaque-bar choice, so pushing it shows the opaque look and popping back shows
// the base screen's transparent look again.
class OpaqueScreen : public halvane::BaseViewController {
 public:
  bool hasOpaqueNavigationBar() const override { return true; }
};

// Transparent look: the background image is present but has no bitmap, a shadow image is set, and
// the bar is translucent over a clear background, while bar tint stays the main colour. The
// ASSERTs end only this helper, so a missing image skips the remaining checks while the calling
// test goes on.
void expectTransparent(platform::NavigationBar& bar) {
  ASSERT_TRUE(bar.backgroundImage().has_value());
  EXPECT_FALSE(bar.backgroundImage()->hasBitmap());
  ASSERT_TRUE(bar.shadowImage().has_value());
  EXPECT_TRUE(bar.isTranslucent());
  EXPECT_EQ(bar.backgroundColor(), Color::clear());
  EXPECT_EQ(bar.barTintColor(), halvane::appearance().mainColor());
  EXPECT_EQ(bar.tintColor(), kChromeWhite);
  EXPECT_EQ(bar.titleTextAttributes(), (platform::TextAttributes{kChromeWhite, std::nullopt}));
}

// Opaque look is the reverse: no background or shadow image at all, not translucent, and the main
// colour as both background and bar tint. Here the large-title attributes are the ones checked.
void expectOpaque(platform::NavigationBar& bar) {
  EXPECT_FALSE(bar.backgroundImage().has_value());
  EXPECT_FALSE(bar.shadowImage().has_value());
  EXPECT_FALSE(bar.isTranslucent());
  EXPECT_EQ(bar.backgroundColor(), halvane::appearance().mainColor());
  EXPECT_EQ(bar.barTintColor(), halvane::appearance().mainColor());
  EXPECT_EQ(bar.tintColor(), kChromeWhite);
  EXPECT_EQ(bar.largeTitleTextAttributes(), (platform::TextAttributes{kChromeWhite, std::nullopt}));
}

// Each screen applies its own look when it appears, so the bar follows whichever screen is on top
// through a push and a pop. settle() lets each animated transition finish before the bar is read.
TEST(BaseScreen, EachScreenRestoresItsBarLook) {
  platform::test::ScreenFixture fixture;
  auto first = std::make_shared<halvane::BaseViewController>();
  auto navigation = std::make_shared<platform::NavigationController>(first);
  fixture.show(navigation);
  fixture.settle();
  auto& bar = navigation->navigationBar();
  // A font set earlier is lost: the attributes are replaced whole.
  bar.setTitleTextAttributes({kChromeWhite, platform::Font{20, platform::FontWeight::bold}});
  // Called by hand after the bar is already on screen, so the base screen's look is applied again
  // over the attributes just set.
  first->viewWillAppear(false);
  expectTransparent(bar);

  navigation->pushViewController(std::make_shared<OpaqueScreen>(), true);
  fixture.settle();
  expectOpaque(bar);

  // Popping back brings the transparent look back without any manual call.
  navigation->popViewController(true);
  fixture.settle();
  expectTransparent(bar);
}

// A screen outside any navigation controller takes the opaque call without effect or failure.
// isIpad is fixed when the screen is made: the pad idiom is set only around the construction of
// pad, yet pad still reports a pad afterwards.
TEST(BaseScreen, WithoutNavigationNothingHappensAndIdiomIsRead) {
  platform::test::ScreenFixture fixture;
  auto alone = std::make_shared<OpaqueScreen>();
  fixture.show(alone);
  fixture.settle();
  halvane::setNavigationBarOpaque(*alone, false);
  EXPECT_FALSE(alone->isIpad());

  // The idiom is global device state, so it is set back to phone straight after construction.
  platform::Device::setUserInterfaceIdiom(platform::UserInterfaceIdiom::pad);
  auto pad = std::make_shared<halvane::BaseViewController>();
  platform::Device::setUserInterfaceIdiom(platform::UserInterfaceIdiom::phone);
  EXPECT_TRUE(pad->isIpad());
}

// The theme is one shared instance, compared by address, and its colours are the light ones: black
// labels on white screens and cells.
TEST(Appearance, SharedThemeAndLightSystemColours) {
  EXPECT_EQ(&halvane::appearance(), &halvane::appearance());
  const auto& theme = halvane::appearance();
  EXPECT_EQ(theme.mainColor(), (Color{6.0 / 255, 72.0 / 255, 112.0 / 255, 1}));
  EXPECT_EQ(theme.labelTextColor(), (Color{0, 0, 0, 1}));
  EXPECT_EQ(theme.screenBackgroundColor(), kChromeWhite);
  EXPECT_EQ(theme.cellBackgroundColor(), kChromeWhite);
  EXPECT_EQ(theme.navigationTintColor(), kChromeWhite);
}

// Each call adds a HUD of its own instead of reusing one. allHUDs lists them in the order they
// were shown, and hiding one by its handle leaves the other shown.
TEST(LoadingHUD, OverlaysStackAndEachHidesByItsHandle) {
  platform::test::ScreenFixture fixture;
  platform::View view(platform::Rect(0, 0, 375, 812));
  auto first = halvane::showLoadingHUD(view, true);
  auto second = halvane::showLoadingHUD(view, false);
  EXPECT_EQ(platform::ProgressHUD::allHUDs(view), (std::vector<std::shared_ptr<platform::ProgressHUD>>{first, second}));
  EXPECT_EQ(second->contentColor(), kChromeWhite);
  EXPECT_EQ(second->bezelStyle(), platform::ProgressHUDBackgroundStyle::solidColor);
  EXPECT_EQ(second->bezelColor(), halvane::appearance().mainColor());

  // hide(false) removes the HUD at once, so allHUDs is read straight after without advancing the
  // clock.
  first->hide(false);
  EXPECT_EQ(platform::ProgressHUD::allHUDs(view), (std::vector<std::shared_ptr<platform::ProgressHUD>>{second}));
  EXPECT_TRUE(second->isShown());
  second->hide(false);
  EXPECT_TRUE(platform::ProgressHUD::allHUDs(view).empty());
}

// The action closure is looked up when the button is touched, not when it is wired.
// setActionButton keeps a single target on the current button however often it or display runs.
TEST(ErrorView, ActionReadAtTouchTimeAndRegisteredOnce) {
  auto panel = std::make_shared<halvane::ErrorView>(platform::Rect(0, 0, 300, 80));
  // Rounded from the start, drawn or not.
  EXPECT_EQ(panel->layer().cornerRadius, 10);
  EXPECT_TRUE(panel->layer().masksToBounds);
  auto button = std::make_shared<platform::Button>("Retry", platform::Rect(10, 40, 100, 30));
  panel->addSubview(button);
  panel->setActionButton(button);
  EXPECT_EQ(panel->actionButton(), button);
  EXPECT_TRUE(button->tap());  // no closure yet: nothing happens

  // Connected without the view ever being drawn.
  int touches = 0;
  panel->onActionClick = [&touches] { ++touches; };
  // Called again after the closure is set, so the button is wired without waiting for a draw. A
  // count of 1 after two calls shows the registration is not doubled.
  panel->setActionButton(button);
  EXPECT_EQ(button->targetCount(), 1u);
  button->tap();
  EXPECT_EQ(touches, 1);
  // Drawing adds no second target either.
  panel->display();
  EXPECT_EQ(button->targetCount(), 1u);

  // A replacing button takes the registration over.
  auto other = std::make_shared<platform::Button>("Again", platform::Rect(10, 40, 100, 30));
  panel->addSubview(other);
  panel->setActionButton(other);
  // The old button loses its target, and only the touch on the new one brings the count to 2.
  EXPECT_EQ(button->targetCount(), 0u);
  other->tap();
  EXPECT_EQ(touches, 2);
}

// Reads only the newest journal entry: a spring of the given length with damping 0.6 and velocity
// 0.1. The ASSERT ends just this helper when nothing was recorded.
void expectLastSpring(double duration) {
  const auto records = platform::AnimationJournal::records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().kind, "spring");
  EXPECT_DOUBLE_EQ(records.back().duration, duration);
  EXPECT_DOUBLE_EQ(records.back().damping, 0.6);
  EXPECT_DOUBLE_EQ(records.back().velocity, 0.1);
}

// Show and hide animate only on a real change of state. The button starts shown, so show() records
// nothing, and a second hide() after the first has finished adds no record.
TEST(ActionButton, ShowAndHideAreIdempotentSprings) {
  platform::test::ScreenFixture fixture;
  platform::AnimationJournal::clear();
  auto button = std::make_shared<halvane::ActionButton>(platform::Rect(0, 0, 56, 56));
  button->show();  // already shown: nothing
  EXPECT_TRUE(platform::AnimationJournal::records().empty());

  // The end values, alpha 0 and scale 0.001, are set at once inside a 0.3 s spring, and only the
  // completion hides the view. That is why the clock is advanced by exactly the 300 ms duration
  // before settling.
  button->hide();
  expectLastSpring(0.3);
  EXPECT_EQ(button->alpha(), 0);
  EXPECT_EQ(button->transform(), platform::AffineTransform::scale(0.001, 0.001));
  EXPECT_FALSE(button->isHidden());  // hidden when the spring ends
  fixture.clock().advance(300ms);
  fixture.settle();
  EXPECT_TRUE(button->isHidden());
  const auto count = platform::AnimationJournal::records().size();
  button->hide();
  EXPECT_EQ(platform::AnimationJournal::records().size(), count);

  // show() unhides before animating, so isHidden is false straight away while alpha and scale go
  // back to 1.
  button->show();
  expectLastSpring(0.3);
  EXPECT_FALSE(button->isHidden());
  EXPECT_EQ(button->alpha(), 1);
  EXPECT_EQ(button->transform(), platform::AffineTransform::scale(1, 1));

  // After layout and drawing, the corner radius is half the 56-point side, 28, which makes the
  // button a circle.
  button->layoutIfNeeded();
  button->display();
  EXPECT_EQ(button->layer().cornerRadius, 28);
  EXPECT_EQ(button->backgroundColor(), Color::white(0, 0.65));
  // The spinner runs only between startLoading and stopLoading, and it is white.
  button->startLoading();
  EXPECT_TRUE(button->activityIndicator().isAnimating());
  EXPECT_EQ(button->activityIndicator().color(), kChromeWhite);
  button->stopLoading();
  EXPECT_FALSE(button->activityIndicator().isAnimating());
}

// Layer properties can be set in code or by key name through setValue. setValue returns false for
// an unknown key or a value of the wrong type.
TEST(LargeButton, LayerPropertiesInCodeAndByName) {
  halvane::LargeButton button(platform::Rect(0, 0, 200, 50));
  EXPECT_FALSE(button.borderColor().has_value());
  EXPECT_TRUE(button.setValue("cornerRadius", 8.0));
  EXPECT_TRUE(button.layer().masksToBounds);
  // A radius of 0 clears masksToBounds at once, but display() sets it again, so after this draw
  // the button masks once more.
  button.setCornerRadius(0);
  EXPECT_FALSE(button.layer().masksToBounds);
  button.display();
  EXPECT_TRUE(button.layer().masksToBounds);

  EXPECT_TRUE(button.setValue("borderWidth", 2.0));
  EXPECT_TRUE(button.setValue("borderColor", kChromeWhite));
  // Read back by name, the colour comes as an optional Color and the width as a double, which are
  // the types any_cast must be given.
  EXPECT_EQ(std::any_cast<std::optional<Color>>(button.value("borderColor")), kChromeWhite);
  EXPECT_EQ(std::any_cast<double>(button.value("borderWidth")), 2.0);
  // An empty optional is accepted and clears the colour.
  EXPECT_TRUE(button.setValue("borderColor", std::optional<Color>()));
  EXPECT_FALSE(button.borderColor().has_value());
  EXPECT_FALSE(button.setValue("borderWidth", 2));  // not a double
  EXPECT_FALSE(button.setValue("shadowRadius", 2.0));
}

// A signed-in user with an avatar address, removed at the end.
class AvatarFixture : public ::testing::Test {
 protected:
  // Builds a user with a fixed id, email and organization, sets the avatar address or none, and
  // saves it before any button is made.
  void signIn(std::optional<std::string> avatar) {
    user_ = plexa::User::init("urn:rq:halvane:user:1", "ada@example.com", std::make_shared<plexa::Organization>("Org"));
    user_->setAvatar(std::move(avatar));
    user_->save();
  }
  // Clears only a user that was signed in; tests that never call signIn leave user_ null.
  void TearDown() override {
    if (user_) user_->clear();
  }
  // A 60 by 40 picture with every RGBA byte 200, alpha included, so its pixels carry alpha 200
  // that can be recognised after the button crops it.
  std::string pngBody() const {
    std::vector<std::uint8_t> rgba(60 * 40 * 4, 200);
    auto image = platform::Image::fromRGBA(60, 40, rgba);
    auto png = image->pngData();
    return std::string(png->begin(), png->end());
  }
  // Pumps the main run loop until the button has no download in flight; the returned bool is what
  // the tests ASSERT on.
  bool waitForDownload(const halvane::AvatarButton& button) {
    return platform::test::runMainUntil([&button] { return !button.isDownloading(); });
  }

  platform::test::ScreenFixture fixture_;
  platform::TestServer server_;
  std::shared_ptr<plexa::User> user_;
};

// With no user saved, display() shows the placeholder image name and the server sees no request.
TEST_F(AvatarFixture, NobodySignedInShowsThePlaceholderWithoutRequest) {
  auto button = std::make_shared<halvane::AvatarButton>(platform::Rect(0, 0, 30, 30));
  button->display();
  EXPECT_EQ(button->imageName(), "history_anonymous");
  EXPECT_FALSE(button->isDownloading());
  EXPECT_EQ(server_.requestCount(), 0u);
}

// The answer is delayed 200 ms so the second display() lands while the first download is still
// running. The request count of 1 shows that the second display started none.
TEST_F(AvatarFixture, PictureDownloadedOnceCachedAndCircled) {
  server_.answer("/avatar.png", platform::ScriptedAnswer(200, {{"Content-Type", "image/png"}}, pngBody(), 200ms));
  signIn(server_.url("/avatar.png"));
  auto button = std::make_shared<halvane::AvatarButton>(platform::Rect(0, 0, 30, 30));
  button->display();
  button->display();  // a drawing while the download runs starts none
  EXPECT_EQ(button->imageName(), "history_anonymous");
  ASSERT_TRUE(waitForDownload(*button));
  EXPECT_EQ(server_.requestCount(), 1u);
  ASSERT_TRUE(user_->downloadedAvatar());
  ASSERT_TRUE(button->image() && button->image()->hasBitmap());
  // The 60 by 40 picture is drawn into the button's 30 by 30 size.
  EXPECT_EQ(button->image()->size(), (platform::Size{30, 30}));
  EXPECT_EQ(button->imageName(), "");
  // Outside the circle is transparent, the middle is the picture.
  const auto pixels = button->image()->pixels();
  // Byte 3 is the alpha of the top-left pixel, outside the circle. The other index is (15 * 30 +
  // 15) * 4 + 3 = 1863, the alpha of pixel (15, 15) at the centre of the 30-wide image, which
  // keeps the source's 200.
  EXPECT_EQ(pixels[3], 0);
  EXPECT_EQ(pixels[(15 * 30 + 15) * 4 + 3], 200);

  // Another button shows the cached picture at once.
  auto other = std::make_shared<halvane::AvatarButton>(platform::Rect(0, 0, 30, 30));
  // The picture is stored on the user, so this button shows it at once and starts no download.
  other->display();
  EXPECT_FALSE(other->isDownloading());
  EXPECT_TRUE(other->image() && other->image()->hasBitmap());
}

// Each failing source leaves the placeholder name, no image and nothing stored on the user.
TEST_F(AvatarFixture, FailedDownloadsKeepThePlaceholder) {
  server_.answer("/text", platform::ScriptedAnswer(200, {{"Content-Type", "text/plain"}}, "not a picture"));
  // A picture followed by more bytes than a remote picture may have: never
  // held whole.
  server_.answer("/huge.png", platform::ScriptedAnswer(200, {{"Content-Type", "image/png"}},
                                                       pngBody() + std::string(platform::kMaxRemoteImageBytes, '\0')));
  // A picture that comes a byte every 100 ms, each well within the idle
  // time-out, past the deadline.
  server_.answer("/trickle.png", platform::ScriptedAnswer(200, {{"Content-Type", "image/png"}}, pngBody(), 0ms, 100ms));
  // Only the trickle case shortens its deadline; the others keep the default.
  struct Case {
    std::string path;
    std::chrono::milliseconds deadline = platform::kDefaultRequestDeadline;
  };
  // Made before the loop, this scope object stays alive across every case that changes the service
  // request bounds.
  const platform::test::ServiceRequestBoundsScope restore;
  // missing.png has no scripted answer, text has the wrong content type, huge.png is larger than
  // kMaxRemoteImageBytes, and trickle.png at 100 ms a byte cannot finish within 500 ms.
  for (const Case& c : {Case{"/missing.png"}, Case{"/text"}, Case{"/huge.png"}, Case{"/trickle.png", 500ms}}) {
    platform::setServiceRequestBounds({.deadline = c.deadline});
    // Signing in again replaces user_ with a user pointing at this case's path, and each case gets
    // a fresh button.
    signIn(server_.url(c.path));
    auto button = std::make_shared<halvane::AvatarButton>(platform::Rect(0, 0, 30, 30));
    button->display();
    ASSERT_TRUE(waitForDownload(*button)) << c.path;
    EXPECT_EQ(button->imageName(), "history_anonymous") << c.path;
    EXPECT_FALSE(button->image().has_value()) << c.path;
    EXPECT_FALSE(user_->downloadedAvatar()) << c.path;
  }
}

}  // namespace
