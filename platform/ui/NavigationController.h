#pragma once
// A navigation stack: the top screen is on display under a navigation bar
// that shows its navigation item (title, bar button items) and a back button
// titled after the screen below.

#include "platform/media/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class BarButtonItemStyle { plain, done };

class BarButtonItem {
 public:
  using Action = std::function<void(BarButtonItem&)>;

  BarButtonItem(std::string title, BarButtonItemStyle style = BarButtonItemStyle::plain, Action action = {})
      : title_(std::move(title)), style_(style), action_(std::move(action)) {}
  // An item shown as the given view (a round picture button, say).
  explicit BarButtonItem(std::shared_ptr<View> customView) : style_(BarButtonItemStyle::plain), customView_(std::move(customView)) {}

  const std::string& title() const { return title_; }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  // The named image shown in place of a title, if any.
  const std::string& imageName() const { return imageName_; }
  void setImageName(std::string name) { imageName_ = std::move(name); }
  BarButtonItemStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  std::optional<Color> tintColor() const { return tint_; }
  void setTintColor(std::optional<Color> color) { tint_ = color; }
  const std::string& accessibilityIdentifier() const { return identifier_; }
  void setAccessibilityIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  void setAction(Action action) { action_ = std::move(action); }
  // A touch: runs the action when enabled; false otherwise.
  bool tap();

 private:
  std::string title_;
  BarButtonItemStyle style_;
  Action action_;
  std::string imageName_;
  bool enabled_ = true;
  std::optional<Color> tint_;
  std::string identifier_;
  std::shared_ptr<View> customView_;
};

class SearchController;

class NavigationItem {
 public:
  // Empty: the screen's title.
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  // Shown in the bar in place of the title, when set.
  std::shared_ptr<View> titleView;
  std::vector<std::shared_ptr<BarButtonItem>> leftBarButtonItems;
  std::vector<std::shared_ptr<BarButtonItem>> rightBarButtonItems;
  // The back button shown on the screen pushed above this one.
  std::shared_ptr<BarButtonItem> backBarButtonItem;
  bool hidesBackButton = false;
  // The search field shown under the bar, if any.
  std::shared_ptr<SearchController> searchController;
  bool hidesSearchBarWhenScrolling = true;

  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) { leftBarButtonItems = item ? decltype(leftBarButtonItems){item} : decltype(leftBarButtonItems){}; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) { rightBarButtonItems = item ? decltype(rightBarButtonItems){item} : decltype(rightBarButtonItems){}; }

 private:
  std::string title_;
};

struct TextAttributes {
  std::optional<Color> foregroundColor;
  std::optional<Font> font;
  friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

class NavigationBar : public View {
 public:
  NavigationBar() : View(Rect(0, 44, 375, 44)) {}

  // None: the default background; an Image without bitmap: an empty one.
  const std::optional<Image>& backgroundImage() const { return backgroundImage_; }
  void setBackgroundImage(std::optional<Image> image) { backgroundImage_ = std::move(image); }
  const std::optional<Image>& shadowImage() const { return shadowImage_; }
  void setShadowImage(std::optional<Image> image) { shadowImage_ = std::move(image); }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }
  std::optional<Color> barTintColor() const { return barTint_; }
  void setBarTintColor(std::optional<Color> color) { barTint_ = color; }
  // Replaced as a whole.
  const TextAttributes& titleTextAttributes() const { return titleAttributes_; }
  void setTitleTextAttributes(TextAttributes attributes) { titleAttributes_ = std::move(attributes); }
  const TextAttributes& largeTitleTextAttributes() const { return largeTitleAttributes_; }
  void setLargeTitleTextAttributes(TextAttributes attributes) { largeTitleAttributes_ = std::move(attributes); }
  bool prefersLargeTitles() const { return prefersLargeTitles_; }
  void setPrefersLargeTitles(bool prefers) { prefersLargeTitles_ = prefers; }

 private:
  std::optional<Image> backgroundImage_;
  std::optional<Image> shadowImage_;
  bool translucent_ = true;
  std::optional<Color> barTint_;
  TextAttributes titleAttributes_;
  TextAttributes largeTitleAttributes_;
  bool prefersLargeTitles_ = false;
};

class NavigationController : public ViewController {
 public:
  explicit NavigationController(std::shared_ptr<ViewController> rootViewController = nullptr);

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
  ViewController* topViewController() const;
  // The top screen, or what it presents.
  ViewController* visibleViewController() const;

  // Refused (journal line, nothing changes) for a screen already in a stack,
  // presented or shown as a root, or for a navigation screen.
  void pushViewController(std::shared_ptr<ViewController> screen, bool animated);
  // Nothing when only the root is left.
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* screen, bool animated);
  // Refused when the list repeats a screen or holds one shown elsewhere.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> screens, bool animated);

  NavigationBar& navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  // The back button's title on the top screen; none at the root or when the
  // top screen hides it.
  std::optional<std::string> backButtonTitle() const;

  void loadView() override;

 protected:
  std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;

 private:
  bool acceptsInStack(const ViewController& screen, const char* action) const;
  void showTopView();
  void finishPending();
  void changeStack(std::vector<std::shared_ptr<ViewController>> stack, bool animated,
                   const std::function<std::string()>& journalLine);

  std::shared_ptr<NavigationBar> bar_;
  bool barHidden_ = false;
};

}  // namespace platform
