#include "Application/Account/AccountStyle.h"

#include "Application/Account/AccountTexts.h"
#include "platform/media/Image.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace halvane {

platform::Color accentColor() { return {6.0 / 255, 72.0 / 255, 112.0 / 255, 1}; }

void configureField(platform::FloatingLabelTextField& field, std::string_view key, std::string_view glyph) {
  const auto text = localizedText(key);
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
  navigation->navigationBar().setTintColor(accentColor());
  navigation->navigationBar().setTitleTextAttributes(platform::TextAttributes{accentColor(), std::nullopt});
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
  const auto background = platform::Color::white(1, 1);
  root.setBackgroundColor(background);
  if (panel != nullptr) panel->setBackgroundColor(background);
  for (const auto& field : fields)
    if (field) field->setTextColor(platform::Color::white(0, 1));
}

void endEditing(platform::View& root) {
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
