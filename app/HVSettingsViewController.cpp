/*
 * Settings screen that only adds a segue step: on "TutorialSegue" the web page screen gets the
 * customer's PDF tutorial address, and any other segue is left alone.
 */
#include "HVSettingsViewController.h"

#include "Application/Account/AccountTexts.h"
#include "modules/common/WebViewViewController.h"
#include "platform/ui/Storyboard.h"

namespace halvane {

void HVSettingsViewController::prepare(platform::StoryboardSegue& segue, const std::any&) {
  if (segue.identifier() != "TutorialSegue") return;
  if (auto web = std::dynamic_pointer_cast<WebViewViewController>(segue.destination())) web->setUrl(halvaneText("PDF_TUTORIAL"));
}

}  // namespace halvane
