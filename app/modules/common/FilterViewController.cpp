/*
 * Non-template helpers behind FilterViewController. They build the title with its filter count,
 * make the bar opaque, wire the reset item and the search button to closures the screen passes in,
 * reset the form and close the screen. The template calls setOpaqueBar, its title, then setUp in
 * viewDidLoad, and calls setOpaqueBar again at each appearance.
 */
#include "modules/common/FilterViewController.h"

#include "modules/common/Appearance.h"
#include "modules/common/BaseViewController.h"
#include "modules/common/ErrorTexts.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "tindra/Form.h"

namespace halvane::filterscreen {

std::string title(std::size_t filterCount) {
  std::string text = localized("THINGS_FILTER");
  // Zero filters leave the plain localized text; 3 filters give that text followed by " (3)".
  if (filterCount >= 1) text += " (" + std::to_string(filterCount) + ")";
  return text;
}

void setOpaqueBar(platform::ViewController& screen) { setNavigationBarOpaque(screen, true); }

void resetForm(tindra::FormViewController& screen) {
  // A screen without a form has nothing to reset.
  if (screen.form()) screen.form()->reset();
}

void setUp(platform::ViewController& screen, platform::TableView* formTable, std::shared_ptr<platform::BarButtonItem>& reset,
           const std::shared_ptr<platform::Button>& search, std::function<void()> resetTouched, std::function<void()> doneTouched) {
  // Written into the caller's pointer, so the screen keeps hold of the item it shows.
  reset = std::make_shared<platform::BarButtonItem>(localized("THINGS_FILTER_RESET"),
                                                    platform::BarButtonItemStyle::plain,
                                                    [resetTouched = std::move(resetTouched)](platform::BarButtonItem&) { resetTouched(); });
  screen.navigationItem().setRightBarButtonItem(reset);

  search->setTitle(localized("THINGS_FILTER_SEARCH"), platform::ControlState::normal);
  search->addTarget(&screen, "doneBarButtonItemDidTouch", platform::ControlEvent::touchUpInside,
                    [doneTouched = std::move(doneTouched)](platform::Control&) { doneTouched(); });
  search->setTintColor(platform::Color{1, 1, 1, 1});
  search->setBackgroundColor(appearance().mainColor());
  // Turned off so that the anchor constraints below place the button.
  search->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto& layer = search->layer();
  // Half of the 50-point height set below, so the ends are fully round.
  layer.cornerRadius = 25;
  layer.shadowColor = platform::Color{0, 0, 0, 1};
  layer.shadowOffset = {0, 0};
  layer.shadowRadius = 10;
  layer.shadowOpacity = 0.3;

  const auto root = screen.view();
  root->insertSubview(search, formTable);
  platform::LayoutConstraint::activate({
      search->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 20),
      search->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -20),
      search->bottomAnchor().constraintEqualTo(root->safeAreaLayoutGuide().bottomAnchor(), -20),
      search->heightAnchor().constraintEqualToConstant(50),
  });
  // The last rows scroll clear of the button.
  if (formTable) formTable->setContentInset({0, 0, 80, 0});
}

void close(platform::ViewController& screen) {
  // When the screen is the root of a navigation screen, the whole navigation screen is dismissed;
  // otherwise the screen dismisses itself.
  if (auto* navigation = screen.navigationController()) {
    navigation->dismiss(true);
  } else {
    screen.dismiss(true);
  }
}

}  // namespace halvane::filterscreen
