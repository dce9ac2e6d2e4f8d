// The scan page's cover links: what a tap in a cover leads to.

#include "Application/Scan/ScanViewController.h"
#include "Components/DeepLinks/HalvaneURI.h"
#include "Components/Features/FeatureConfig.h"
#include "CoverLinks.h"
#include "modules/common/ErrorTexts.h"
#include "modules/thing/ThingsTableViewController.h"
#include "platform/foundation/URLComponents.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "services/common/Log.h"
#include "services/common/URIResolver.h"

namespace halvane {

// The three cover lifecycle callbacks only write a debug log entry; they ignore both the view and
// the code.
void ScanViewController::hasCoverCreated(ombrix::CoverView& /*coverView*/, const std::string& /*forVxcode*/) {
  plexa::Log("", plexa::LogLevel::debug);
}

void ScanViewController::hasCoverIitialized(ombrix::CoverView& /*coverView*/, const std::string& /*forVxcode*/) {
  plexa::Log("", plexa::LogLevel::debug);
}

void ScanViewController::hasCoverReady(ombrix::CoverView& /*coverView*/, const std::string& /*forVxcode*/) {
  plexa::Log("", plexa::LogLevel::debug);
}

// A tap inside a cover arrives as an action link; the cover and its code are ignored, and routing
// depends on the link alone.
void ScanViewController::didReceiveInteraction(ombrix::CoverView& /*coverView*/, const std::string& action,
                                               const std::string& /*forVxcode*/) {
  route(action);
}

void ScanViewController::route(const std::string& interaction) {
  const std::string link = rewriteInteractionLink(interaction);
  plexa::Log("Receive interaction ... " + link, plexa::LogLevel::debug);
  // A rewritten link that does not parse as URL components is dropped without any message.
  if (!platform::URLComponents::parse(link)) return;
  const auto resolved = plexa::URIResolver<HalvaneURI>::resolve(link);
  // A link the application's URI resolver does not recognise goes to the platform's opener. Only a
  // failed open of a link that is not a tel link shows the couldn't-open alert, so a refused phone
  // link stays silent.
  if (!resolved) {
    plexa::Log("No action found", plexa::LogLevel::warning);
    plexa::Log("Let the operating system open link...", plexa::LogLevel::debug);
    // Only the platform's opener: it takes the application's own scheme back
    // in, web, mail and phone links out, and refuses every other scheme.
    auto screen = self();
    platform::Application::shared().open(link, {}, [screen, link](bool opened) {
      if (opened || platform::urlScheme(link) == "tel") return;
      plexa::Log("Application couldn't open this uri !", plexa::LogLevel::warning);
      auto alert = std::make_shared<platform::AlertController>(
          localized("COMMON_COULDNT_OPEN_URI_TITLE"), localized("COMMON_COULDNT_OPEN_URI_MESSAGE"),
          platform::AlertControllerStyle::alert);
      alert->addAction(
          std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_OK_BUTTON"), platform::AlertActionStyle::default_));
      screen->present(alert, true);
    });
    return;
  }
  // A pairing link opens the pairing feature. When that gives a navigation stack whose first
  // screen is a things list, the list reports back to this scan screen as its
  // ThingViewControllerDelegate.
  if (const auto* pairing = std::get_if<HalvaneURI::Pairing>(&resolved->value())) {
    auto screen = presentFeature(*this, Feature(Feature::Pairing{pairing->vxcode, pairing->workspace, std::nullopt}));
    if (!screen) return;
    auto* navigation = dynamic_cast<platform::NavigationController*>(screen.get());
    if (!navigation || navigation->viewControllers().empty()) return;
    if (auto list = std::dynamic_pointer_cast<ThingsTableViewController>(navigation->viewControllers().front())) {
      list->delegate = std::static_pointer_cast<ThingViewControllerDelegate>(self());
    }
    return;
  }
  // Any other resolved link goes to the platform's opener with no completion, so a failed open
  // shows nothing.
  platform::Application::shared().open(link);
}

}  // namespace halvane
