#include "Application/Account/AccountStyle.h"
#include "modules/common/Appearance.h"

#include "modules/common/ErrorTexts.h"
#include "platform/media/Image.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace halvane {

void configureField(platform::FloatingLabelTextField& field, std::string_view key, std::string_view glyph) {
  const auto text = localized(key);
  field.setTitle(text);
  field.setPlaceholder(text);
  if (!glyph.empty()) {
    field.setIconFont("MaterialIcons-Regular", 15);
    field.setIconText(std::string(glyph));
  }
}

void tintNavigationBar(platform::ViewController& screen) {
  auto* navigation = screen.navigationController();
  if (navigation == nullptr) return;
  navigation->navigationBar().setTintColor(appearance().mainColor());
  navigation->navigationBar().setTitleTextAttributes(platform::TextAttributes{appearance().mainColor(), std::nullopt});
}

void makeNavigationBarTransparent(platform::ViewController& screen) {
  auto* navigation = screen.navigationController();
  if (navigation == nullptr) return;
  auto& bar = navigation->navigationBar();
  bar.setBackgroundImage(platform::Image());
  bar.setShadowImage(platform::Image());
  bar.setTranslucent(true);
  navigation->view()->setBackgroundColor(platform::Color::clear());
}

void applySystemColours(platform::View& root, platform::View* panel,
                        std::initializer_list<std::shared_ptr<platform::FloatingLabelTextField>> fields) {
  const auto background = appearance().screenBackgroundColor();
  root.setBackgroundColor(background);
  if (panel != nullptr) panel->setBackgroundColor(background);
  for (const auto& field : fields)
    if (field) field->setTextColor(appearance().labelTextColor());
}

void closeScreen(platform::ViewController& screen) {
  auto* navigation = screen.navigationController();
  if (navigation != nullptr && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() != &screen) {
    navigation->popViewController(true);
    return;
  }
  screen.dismiss(true);
}

void endEditing(platform::ViewController& screen) {
  const auto view = screen.viewIfLoaded();
  if (!view) return;
  auto& root = *view;
  auto* window = root.window();
  if (window == nullptr) return;
  auto* focused = dynamic_cast<platform::View*>(window->firstResponder());
  for (auto* view = focused; view != nullptr; view = view->superview()) {
    if (view == &root) {
      focused->resignFirstResponder();
      return;
    }
  }
}

std::weak_ptr<platform::TextFieldDelegate> fieldDelegate(platform::ViewController& screen) {
  auto* delegate = dynamic_cast<platform::TextFieldDelegate*>(&screen);
  if (delegate == nullptr) return {};
  return std::shared_ptr<platform::TextFieldDelegate>(screen.shared_from_this(), delegate);
}

}  // namespace halvane
