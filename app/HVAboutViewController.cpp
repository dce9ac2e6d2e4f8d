/*
 * Builds the about screen around a separator label that this controller owns and hands to the
 * shared about view. viewDidLoad then hides that label and the tutorial button, but only after
 * setUpAbout has run.
 */
#include "HVAboutViewController.h"

#include "Application/Account/AccountTexts.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

namespace halvane {

// AboutScreen is given this controller and the customer's text lookup.
HVAboutViewController::HVAboutViewController() : AboutScreen(*this, &halvaneText) {}

void HVAboutViewController::loadView() {
  separatorLabel = std::make_shared<platform::Label>();
  setView(makeAboutView(separatorLabel));
}

void HVAboutViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setUpAbout();
  readTutorialButton->setHidden(true);
  separatorLabel->setHidden(true);
}

void HVAboutViewController::prepare(platform::StoryboardSegue& segue, const std::any& sender) { prepareAbout(segue, sender); }

}  // namespace halvane
