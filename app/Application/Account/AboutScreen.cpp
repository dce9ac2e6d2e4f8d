/*
 * Builds, fills and routes the about screen for a host view controller, acting on the host through
 * screen_ and taking links and legal texts from legal_. makeAboutView must run before setUpAbout,
 * because it creates every label and button that setUpAbout and the touch handlers dereference.
 * Touches reach the member handlers through weak references to the host. Each link ends either
 * with the system opening it or with a "WebViewSegue" whose sender prepareAbout turns into the web
 * page's address; "WebsiteSegue" instead takes its address from the legal table.
 */
#include "Application/Account/AboutScreen.h"

#include "Application/Account/AccountLayout.h"
#include "Application/Account/AccountRules.h"
#include "Application/Account/AccountStyle.h"
#include "Application/Account/SideScreenRules.h"
#include "modules/common/Appearance.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/WebViewViewController.h"
#include "ombrix/SalvexWrapper.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Storyboard.h"

namespace halvane {

namespace {

// Runs `method` on the about screen behind `weak` while it exists.
template <class Method>
auto aboutAction(platform::ViewController& screen, Method method) {
  // The weak pointer is empty when the host is not owned by a shared_ptr, and then the action
  // never runs.
  std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
  return [weak, method](auto&&...) {
    // The cross cast finds the AboutScreen base of the host, and a host that is gone or is not an
    // AboutScreen is skipped. Calling through the member pointer still reaches overrides of the
    // virtual handlers.
    if (auto* about = dynamic_cast<AboutScreen*>(weak.lock().get())) (about->*method)();
  };
}

}  // namespace

std::shared_ptr<platform::View> AboutScreen::makeAboutView(const std::shared_ptr<platform::Label>& separator) {
  // A 120-point header here, smaller than the layout's default of 180.
  auto layout = makeAccountLayout(120);
  layout.headerImageView->setImageNamed("logo");
  auto& panel = *layout.containerView;
  versionLabel = std::make_shared<platform::Label>();
  versionLabel->setAccessibilityIdentifier("versionLabel");
  // stack places each view below the lowest existing subview. The header is already in the panel,
  // so this label lands at y 128 (the 120 header plus the 8 gap).
  stack(panel, versionLabel, 30);
  // Only a given separator takes a 1-point row between the version and the tutorial button.
  if (separator) stack(panel, separator, 1);
  readTutorialButton = std::make_shared<platform::Button>();
  readTutorialButton->setAccessibilityIdentifier("readTutorialButton");
  stack(panel, readTutorialButton);
  contactUsButton = std::make_shared<platform::Button>();
  contactUsButton->setAccessibilityIdentifier("contactUsButton");
  stack(panel, contactUsButton);
  visitButton = std::make_shared<platform::Button>();
  visitButton->setAccessibilityIdentifier("visitButton");
  stack(panel, visitButton);
  using Action = void (AboutScreen::*)();
  // Each social button derives its image, identifier and selector from its name: "linkedin" gives
  // image "about_linkedin", identifier "linkedinButton" and selector "linkedinButtonDidTouch:".
  for (const auto& [name, action] : {std::pair<const char*, Action>{"linkedin", &AboutScreen::linkedinButtonDidTouch},
                                     std::pair<const char*, Action>{"twitter", &AboutScreen::twitterButtonDidTouch},
                                     std::pair<const char*, Action>{"youtube", &AboutScreen::youtubeButtonDidTouch}}) {
    auto button = std::make_shared<platform::Button>();
    button->setImageName(std::string("about_") + name);
    button->setAccessibilityIdentifier(std::string(name) + "Button");
    button->addTarget(&screen_, std::string(name) + "ButtonDidTouch:", platform::ControlEvent::touchUpInside,
                      aboutAction(screen_, action));
    stack(panel, button, 32);
  }
  contactUsButton->addTarget(&screen_, "contactUsButtonDidTouch:", platform::ControlEvent::touchUpInside,
                             aboutAction(screen_, &AboutScreen::contactUsButtonDidTouch));
  // The web site opens through the storyboard's segue.
  std::weak_ptr<platform::ViewController> weak = screen_.weak_from_this();
  // Unlike the other links this skips openLink: prepareAbout sets the site address for this segue
  // whatever the sender.
  visitButton->addTarget(&screen_, "WebsiteSegue", platform::ControlEvent::touchUpInside, [weak](platform::Control&) {
    if (auto self = weak.lock()) self->performSegue("WebsiteSegue", self);
  });
  rightLabel = std::make_shared<platform::Label>();
  rightLabel->setNumberOfLines(0);
  rightLabel->setAccessibilityIdentifier("rightLabel");
  stack(panel, rightLabel, 40);
  conditionLabel = std::make_shared<platform::Label>();
  conditionLabel->setNumberOfLines(0);
  conditionLabel->setAccessibilityIdentifier("conditionLabel");
  // Taps stay off until underlineTermsMessage finds both words and enables them, so a plain
  // sentence ignores touches.
  conditionLabel->setUserInteractionEnabled(false);
  stack(panel, conditionLabel, 40);
  // The root, not the panel, is the view the host installs.
  return layout.root;
}

void AboutScreen::setUpAbout() {
  screen_.setTitle(localized("ABOUT_TITLE"));
  readTutorialButton->setTitle(localized("ABOUT_READ_TUTORIAL"));
  contactUsButton->setTitle(localized("ABOUT_CONTACT_US"));
  visitButton->setTitle(localized("ABOUT_WEB_SITE"));
  rightLabel->setText(legal_("ABOUT_VEXTRA_RIGHT"));
  const auto bundle = platform::Bundle::main();
  const std::string appVersion = appVersionText(bundle->shortVersion(), bundle->build());
  // The version line combines the label text, the bundle's short version and build, and the
  // engine's version.
  versionLabel->setText(aboutVersionText(localized("ABOUT_VERSION"), appVersion, ombrix::SalvexWrapper::getVersion()));
  setupTermsMessage();
  for (const auto& button : {readTutorialButton, contactUsButton, visitButton})
    button->setTitleColor(appearance().mainColor(), platform::ControlState::normal);
}

void AboutScreen::setupTermsMessage() {
  underlineTermsMessage(*conditionLabel, legal_, aboutAction(screen_, &AboutScreen::termMessageTouch));
}

// The sheet's pages use "WebViewSegue" with their link string as sender, which prepareAbout reads
// back.
void AboutScreen::termMessageTouch() { presentTermsSheet(screen_, *conditionLabel, legal_, "WebViewSegue"); }

void AboutScreen::linkedinButtonDidTouch() { openLink(legal_("ABOUT_LINKEDIN_URL")); }
void AboutScreen::twitterButtonDidTouch() { openLink(legal_("ABOUT_TWITTER_URL")); }
void AboutScreen::youtubeButtonDidTouch() { openLink(legal_("ABOUT_YOUTUBE_URL")); }

void AboutScreen::contactUsButtonDidTouch() {
  // The address is the link's path: "mailto://" would make it a host.
  if (const auto link = mailLink(legal_("ABOUT_CONTACT_US_EMAIL"))) openLink(*link);
}

void AboutScreen::openLink(const std::string& address) {
  // Text that forms no link ends here with no feedback.
  const auto link = linkFromText(address);
  if (!link) return;
  auto& application = platform::Application::shared();
  if (application.canOpenURL(*link)) {
    application.open(*link);
  } else {
    // For links the system cannot open, the web page screen receives the link as the segue's
    // sender.
    screen_.performSegue("WebViewSegue", *link);
  }
}

void AboutScreen::prepareAbout(platform::StoryboardSegue& segue, const std::any& sender) {
  auto web = std::dynamic_pointer_cast<WebViewViewController>(segue.destination());
  if (!web) return;
  if (segue.identifier() == "WebsiteSegue") {
    web->setUrl(legal_("ABOUT_WEB_SITE_URL"));
  } else if (segue.identifier() == "WebViewSegue") {
    // The pointer form of any_cast yields null when the sender holds no std::string, and the page
    // then gets no address.
    const auto* address = std::any_cast<std::string>(&sender);
    web->setUrl(address != nullptr ? std::optional<std::string>(*address) : std::nullopt);
  }
}

}  // namespace halvane
