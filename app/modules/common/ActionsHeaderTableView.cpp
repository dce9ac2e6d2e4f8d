/*
 * Shows a horizontal strip of tappable chips above a table. Each chip shows an action's optional
 * icon, its title and an optional count badge. ActionsHeaderTableView owns a collection view and
 * acts as its data source and delegate, with one ActionCollectionViewCell per action; tapping a
 * chip runs that action's closure. init must build the view through a shared pointer before setup,
 * because setup hands out weak references to itself. Chip widths come from fittingSize, which adds
 * up the same fonts and actionsheader constants that the cell's constraints use, so the two must
 * change together.
 */
#include "modules/common/ActionsHeaderTableView.h"

#include "modules/common/Appearance.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"

#include <string>

namespace halvane {

namespace actionsheader {

// A gray with white level one third, fully opaque, used for both the icon tint and the title text.
const platform::Color darkGray = platform::Color::white(1.0 / 3, 1);

// Gap left on each chip's trailing side; because interitem spacing is zero, this alone separates
// neighbouring chips.
constexpr double cellTrailingInset = 10;
constexpr double stackInset = 10;
constexpr double stackSpacing = 10;
constexpr double iconSide = 15;
constexpr double badgeSide = 20;

}  // namespace actionsheader

// Only stores the actions and builds the collection view; everything that needs shared_from_this
// waits for setup.
ActionsHeaderTableView::ActionsHeaderTableView(std::vector<std::shared_ptr<Action>> actions, platform::Rect frame)
    : platform::View(frame), actions_(std::move(actions)) {
  // Cells size themselves (see sizeForItemAt); no spacing between them.
  viewLayout_.minimumInteritemSpacing = 0;
  viewLayout_.scrollDirection = platform::CollectionViewScrollDirection::horizontal;
  // Created with an empty frame; the constraints in setup give it its size.
  collectionView_ = std::make_shared<platform::CollectionView>(platform::Rect{}, viewLayout_);
}

std::shared_ptr<ActionsHeaderTableView> ActionsHeaderTableView::init(std::vector<std::shared_ptr<Action>> actions,
                                                                     platform::Rect frame) {
  // setup calls shared_from_this, which needs the object already owned by a shared_ptr, so it
  // cannot run in the constructor.
  auto bar = std::make_shared<ActionsHeaderTableView>(std::move(actions), frame);
  bar->setup();
  return bar;
}

// With no actions, numberOfItemsInSection returns 0 and the strip shows no chips.
std::shared_ptr<ActionsHeaderTableView> ActionsHeaderTableView::init() { return init({}, {}); }

void ActionsHeaderTableView::setup() {
  collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  collectionView_->setBackgroundColor(platform::SystemColors::groupTableViewBackground());
  addSubview(collectionView_);
  // Pinned to every edge with a fixed height, so the strip's own height follows `height`.
  platform::LayoutConstraint::activate({
      collectionView_->topAnchor().constraintEqualTo(topAnchor()),
      collectionView_->leadingAnchor().constraintEqualTo(leadingAnchor()),
      collectionView_->trailingAnchor().constraintEqualTo(trailingAnchor()),
      collectionView_->bottomAnchor().constraintEqualTo(bottomAnchor()),
      collectionView_->heightAnchor().constraintEqualToConstant(height),
  });
  auto self = std::static_pointer_cast<ActionsHeaderTableView>(shared_from_this());
  // The header holds collectionView_, so giving the collection view only weak references keeps the
  // two from owning each other.
  collectionView_->setDataSource(std::weak_ptr<platform::CollectionViewDataSource>(self));
  collectionView_->setDelegate(std::weak_ptr<platform::CollectionViewDelegate>(self));
  // Registered under the same identifier cellForItemAt dequeues with, so dequeued cells are
  // ActionCollectionViewCell.
  collectionView_->register_([] { return std::make_shared<ActionCollectionViewCell>(); }, cellReuseIdentifier);
}

int ActionsHeaderTableView::numberOfItemsInSection(platform::CollectionView&, int) { return static_cast<int>(actions_.size()); }

std::shared_ptr<platform::CollectionViewCell> ActionsHeaderTableView::cellForItemAt(platform::CollectionView& collectionView,
                                                                                    platform::IndexPath indexPath) {
  auto cell = collectionView.dequeueReusableCell(cellReuseIdentifier, indexPath);
  auto actionCell = std::dynamic_pointer_cast<ActionCollectionViewCell>(cell);
  const auto item = static_cast<std::size_t>(indexPath.item());
  // A cell of another type, or an index past the actions, is returned unconfigured rather than
  // failing.
  if (actionCell && item < actions_.size()) {
    actionCell->configure(actions_[item]);
    // configure fills the visible views, and setAction keeps the action on the cell as well.
    actionCell->setAction(actions_[item]);
  }
  return cell;
}

void ActionsHeaderTableView::didSelectItemAt(platform::CollectionView&, platform::IndexPath indexPath) {
  const auto item = static_cast<std::size_t>(indexPath.item());
  // Taps on an index past the actions are ignored; an action without a closure does nothing.
  if (item >= actions_.size()) return;
  // A copy: the closure may change the actions.
  const auto action = actions_[item]->action;
  if (action) action();
}

std::optional<platform::Size> ActionsHeaderTableView::sizeForItemAt(platform::CollectionView&, platform::IndexPath indexPath) {
  const auto item = static_cast<std::size_t>(indexPath.item());
  if (item >= actions_.size()) return std::nullopt;
  // Each chip is exactly as wide as its content, so chips of different titles get different
  // widths.
  return ActionCollectionViewCell::fittingSize(*actions_[item]);
}

ActionCollectionViewCell::ActionCollectionViewCell(platform::Rect frame) : platform::CollectionViewCell(frame) {
  ActionCollectionViewCell::setup();
}

void ActionCollectionViewCell::setup() {
  // Turned off for all five views before any constraint is added.
  for (const auto& view : std::initializer_list<std::shared_ptr<platform::View>>{containerView_, stackView_, titleLabel_,
                                                                                iconImageView_, badgeLabel_}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  // On the cell itself, not its content view; no bottom edge.
  addSubview(containerView_);
  platform::LayoutConstraint::activate({
      containerView_->topAnchor().constraintEqualTo(topAnchor()),
      containerView_->leadingAnchor().constraintEqualTo(leadingAnchor()),
      containerView_->trailingAnchor().constraintEqualTo(trailingAnchor(), -actionsheader::cellTrailingInset),
      containerView_->heightAnchor().constraintEqualToConstant(ActionsHeaderTableView::height),
  });

  stackView_->setAlignment(platform::StackViewAlignment::center);
  stackView_->setAxis(platform::LayoutConstraintAxis::horizontal);
  stackView_->setSpacing(actionsheader::stackSpacing);
  containerView_->addSubview(stackView_);
  // The stack sits stackInset in from both sides and is centred vertically; these insets are
  // counted twice in fittingSize.
  platform::LayoutConstraint::activate({
      stackView_->leadingAnchor().constraintEqualTo(containerView_->leadingAnchor(), actionsheader::stackInset),
      stackView_->trailingAnchor().constraintEqualTo(containerView_->trailingAnchor(), -actionsheader::stackInset),
      stackView_->centerYAnchor().constraintEqualTo(containerView_->centerYAnchor()),
  });

  iconImageView_->setTintColor(actionsheader::darkGray);
  iconImageView_->setContentMode(platform::ContentMode::scaleAspectFit);
  iconImageView_->layer().masksToBounds = true;
  // The icon is a fixed square with side iconSide, matching what fittingSize adds for it.
  platform::LayoutConstraint::activate({
      iconImageView_->heightAnchor().constraintEqualTo(iconImageView_->widthAnchor(), 1, 0),
      iconImageView_->heightAnchor().constraintEqualToConstant(actionsheader::iconSide),
  });
  stackView_->addArrangedSubview(iconImageView_);

  // Must stay 16 light, because fittingSize measures the title with this font.
  titleLabel_->setFont(platform::Font::systemFont(16, platform::FontWeight::light));
  titleLabel_->setTextColor(actionsheader::darkGray);
  stackView_->addArrangedSubview(titleLabel_);

  badgeLabel_->setBackgroundColor(appearance().mainColor());
  badgeLabel_->setTextColor({1, 1, 1, 1});
  badgeLabel_->setFont(platform::Font::systemFont(14, platform::FontWeight::light));
  badgeLabel_->setTextAlignment(platform::TextAlignment::center);
  platform::LayoutConstraint::activate({
      badgeLabel_->heightAnchor().constraintEqualTo(badgeLabel_->widthAnchor(), 1, 0),
      badgeLabel_->heightAnchor().constraintEqualToConstant(actionsheader::badgeSide),
  });
  // A corner radius of half the side turns the 20-by-20 square badge into a circle.
  badgeLabel_->layer().cornerRadius = actionsheader::badgeSide / 2;
  badgeLabel_->layer().masksToBounds = true;
  stackView_->addArrangedSubview(badgeLabel_);
  // The content view follows the cell's size (its fill rule).
}

void ActionCollectionViewCell::configure(const std::shared_ptr<ActionsHeaderTableView::Action>& with) {
  // A null action leaves the cell unchanged, so a reused cell keeps whatever it showed before.
  if (!with) return;
  titleLabel_->setText(with->title);
  if (with->icon) {
    iconImageView_->setImageNamed(*with->icon);
    iconImageView_->setHidden(false);
  } else {
    // Clearing the image keeps a reused cell from keeping the previous chip's icon.
    iconImageView_->setImage(std::nullopt);
    iconImageView_->setHidden(true);
  }
  if (with->badge) {
    badgeLabel_->setText(std::to_string(*with->badge));
    badgeLabel_->setHidden(false);
  } else {
    // Only hidden: the old badge text stays on the label until a later action sets a new one.
    badgeLabel_->setHidden(true);
  }
}

// Measures the title with a throwaway label set up like titleLabel_. For a 60-wide title with both
// icon and badge: 60 + (15 + 10) + (20 + 10) = 115, plus 2 × 10 + 10 = 145. With neither, the
// width is 90.
platform::Size ActionCollectionViewCell::fittingSize(const ActionsHeaderTableView::Action& action) {
  platform::Label title;
  title.setFont(platform::Font::systemFont(16, platform::FontWeight::light));
  title.setText(action.title);
  // A label with no intrinsic size counts as zero width, leaving just the insets.
  double width = title.intrinsicContentSize().value_or(platform::Size{}).width;
  if (action.icon) width += actionsheader::iconSide + actionsheader::stackSpacing;
  if (action.badge) width += actionsheader::badgeSide + actionsheader::stackSpacing;
  return {width + 2 * actionsheader::stackInset + actionsheader::cellTrailingInset, ActionsHeaderTableView::height};
}

}  // namespace halvane
