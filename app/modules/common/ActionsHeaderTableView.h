#pragma once
// The horizontal bar of tappable actions above a filterable list: each
// action shows an optional icon, a title and an optional round count badge,
// and runs its closure when tapped. The bar holds a horizontally scrolling
// collection of ActionCollectionViewCell, one per action. Main thread only.

#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace halvane {

class ActionsHeaderTableView : public platform::View,
                               public platform::CollectionViewDataSource,
                               public platform::CollectionViewDelegate {
 public:
  static constexpr const char* cellReuseIdentifier = "ActionCell";
  static constexpr double height = 50;

  class Action {
   public:
    Action(std::string title, std::optional<std::string> icon, std::optional<int> badge, std::function<void()> action)
        : title(std::move(title)), icon(std::move(icon)), badge(badge), action(std::move(action)) {}

    std::string title;
    // The name of the icon's image; none hides the icon.
    std::optional<std::string> icon;
    // None hides the badge.
    std::optional<int> badge;
    std::function<void()> action;
  };

  // Builds the layout and the collection, keeps the actions and sets the
  // bar up.
  static std::shared_ptr<ActionsHeaderTableView> init(std::vector<std::shared_ptr<Action>> actions, platform::Rect frame);
  // As made from an archive: no action.
  static std::shared_ptr<ActionsHeaderTableView> init();

  const platform::CollectionViewFlowLayout& viewLayout() const { return viewLayout_; }
  const std::shared_ptr<platform::CollectionView>& collectionView() const { return collectionView_; }
  const std::vector<std::shared_ptr<Action>>& actions() const { return actions_; }
  void setActions(std::vector<std::shared_ptr<Action>> actions) { actions_ = std::move(actions); }

  virtual void setup();

  int numberOfItemsInSection(platform::CollectionView& collectionView, int section) override;
  std::shared_ptr<platform::CollectionViewCell> cellForItemAt(platform::CollectionView& collectionView,
                                                              platform::IndexPath indexPath) override;
  void didSelectItemAt(platform::CollectionView& collectionView, platform::IndexPath indexPath) override;
  // Cells size themselves to their content.
  std::optional<platform::Size> sizeForItemAt(platform::CollectionView& collectionView, platform::IndexPath indexPath) override;

  // Use init(): the bar must be shared to serve its collection.
  ActionsHeaderTableView(std::vector<std::shared_ptr<Action>> actions, platform::Rect frame);

 private:
  platform::CollectionViewFlowLayout viewLayout_;
  std::shared_ptr<platform::CollectionView> collectionView_;
  std::vector<std::shared_ptr<Action>> actions_;
};

class ActionCollectionViewCell : public platform::CollectionViewCell {
 public:
  explicit ActionCollectionViewCell(platform::Rect frame = {});

  const std::shared_ptr<platform::View>& containerView() const { return containerView_; }
  const std::shared_ptr<platform::StackView>& stackView() const { return stackView_; }
  const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ImageView>& iconImageView() const { return iconImageView_; }
  const std::shared_ptr<platform::Label>& badgeLabel() const { return badgeLabel_; }
  const std::shared_ptr<ActionsHeaderTableView::Action>& action() const { return action_; }
  void setAction(std::shared_ptr<ActionsHeaderTableView::Action> action) { action_ = std::move(action); }

  virtual void setup();
  // Shows the action: its title, its icon or none, its badge or none.
  // Nothing changes for none.
  void configure(const std::shared_ptr<ActionsHeaderTableView::Action>& with);
  // The cell's size for the action: its stack's natural width with the
  // insets, 50 points high.
  static platform::Size fittingSize(const ActionsHeaderTableView::Action& action);

 private:
  std::shared_ptr<platform::View> containerView_ = std::make_shared<platform::View>();
  std::shared_ptr<platform::StackView> stackView_ = std::make_shared<platform::StackView>();
  std::shared_ptr<platform::Label> titleLabel_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::ImageView> iconImageView_ = std::make_shared<platform::ImageView>();
  std::shared_ptr<platform::Label> badgeLabel_ = std::make_shared<platform::Label>();
  std::shared_ptr<ActionsHeaderTableView::Action> action_;
};

}  // namespace halvane
