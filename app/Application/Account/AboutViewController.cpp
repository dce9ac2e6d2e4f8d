/*
 * Hosts AboutScreen with the main strings table. It builds the about view without a separator,
 * runs setUpAbout after the base's viewDidLoad, and hands segue preparation to prepareAbout.
 */
#include "Application/Account/AboutViewController.h"

#include "modules/common/ErrorTexts.h"

namespace halvane {

AboutViewController::AboutViewController() : AboutScreen(*this, &localized) {}

void AboutViewController::loadView() { setView(makeAboutView(nullptr)); }

void AboutViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  setUpAbout();
}

void AboutViewController::prepare(platform::StoryboardSegue& segue, const std::any& sender) { prepareAbout(segue, sender); }

}  // namespace halvane
