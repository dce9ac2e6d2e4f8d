// The pieces around the filterable lists: the header action bar, the sort
// chooser and its labels, the filter screen, and the still-image scan fade.

#include "modules/common/ActionsHeaderTableView.h"
#include "modules/common/FilterViewController.h"
#include "modules/common/ShowSniperAnimator.h"
#include "modules/common/SortViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "modules/sniper/controller/SniperViewController.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingSort.h"
#include "tindra/FieldComponents.h"
#include "tindra/Form.h"
#include "tindra/Rules.h"
#include "tindra/Section.h"

namespace halvane {
namespace {

using plexa::SortableDirection;
using plexa::ThingFilter;
using plexa::ThingSort;

// --- Header action bar

struct HeaderBar {
  // Builds a 375×50 bar, then reloads and lays out its collection view so that cells exist before
  // cell() is called.
  explicit HeaderBar(std::vector<std::shared_ptr<ActionsHeaderTableView::Action>> actions)
      : bar(ActionsHeaderTableView::init(std::move(actions), platform::Rect(0, 0, 375, 50))) {
    bar->layoutIfNeeded();
    bar->collectionView()->reloadData();
    bar->collectionView()->layoutIfNeeded();
  }
  std::shared_ptr<ActionCollectionViewCell> cell(int item) const {
    // Null when the item has no cell or its cell is of another kind.
    return std::dynamic_pointer_cast<ActionCollectionViewCell>(bar->collectionView()->cellForItem({0, item}));
  }
  std::shared_ptr<ActionsHeaderTableView> bar;
};

TEST(ActionsHeaderBar, EmptyStripFiftyPointsHigh) {
  HeaderBar header({});
  // With no actions the strip has no items but keeps the bar's whole 375×50 frame. It scrolls
  // sideways with no spacing between items.
  EXPECT_EQ(header.bar->collectionView()->numberOfItems(0), 0);
  EXPECT_EQ(header.bar->collectionView()->frame(), platform::Rect(0, 0, 375, 50));
  EXPECT_EQ(header.bar->viewLayout().scrollDirection, platform::CollectionViewScrollDirection::horizontal);
  EXPECT_EQ(header.bar->viewLayout().minimumInteritemSpacing, 0);
}

TEST(ActionsHeaderBar, BadgeIconAndTaps) {
  int taps = 0;
  // Filters carries a title, an icon, a badge of 3 and a tap closure; Sort has only a title.
  auto filters = std::make_shared<ActionsHeaderTableView::Action>("Filters", "icon_filter", 3, [&] { ++taps; });
  auto sort = std::make_shared<ActionsHeaderTableView::Action>("Sort", std::nullopt, std::nullopt, nullptr);
  HeaderBar header({filters, sort});
  ASSERT_EQ(header.bar->collectionView()->numberOfItems(0), 2);

  auto first = header.cell(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->action(), filters);
  EXPECT_EQ(first->titleLabel()->text(), "Filters");
  EXPECT_FALSE(first->iconImageView()->isHidden());
  EXPECT_EQ(first->iconImageView()->imageName(), "icon_filter");
  EXPECT_FALSE(first->badgeLabel()->isHidden());
  EXPECT_EQ(first->badgeLabel()->text(), "3");
  // A radius of 10 with masksToBounds clips the badge into a rounded shape.
  EXPECT_EQ(first->badgeLabel()->layer().cornerRadius, 10);
  EXPECT_TRUE(first->badgeLabel()->layer().masksToBounds);
  EXPECT_EQ(first->containerView()->superview(), first.get()) << "on the cell itself";

  // No icon, no badge: the title alone, the other places collapsed.
  auto second = header.cell(1);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->iconImageView()->isHidden());
  EXPECT_TRUE(second->badgeLabel()->isHidden());
  // The hidden icon and badge take no width, so Sort's cell is narrower than Filters'.
  EXPECT_LT(header.bar->collectionView()->frameForItem({0, 1}).size.width,
            header.bar->collectionView()->frameForItem({0, 0}).size.width);

  // The cell reads the badge only when configured, so the reload is needed before the badge hides.
  filters->badge.reset();
  header.bar->collectionView()->reloadData();
  header.bar->collectionView()->layoutIfNeeded();
  EXPECT_TRUE(header.cell(0)->badgeLabel()->isHidden());

  EXPECT_TRUE(header.bar->collectionView()->tapItem({0, 0}));
  // Tapping Sort succeeds but runs nothing; only the Filters tap counts, leaving 1.
  EXPECT_TRUE(header.bar->collectionView()->tapItem({0, 1}));  // no closure: nothing
  EXPECT_EQ(taps, 1);
  // A cell configured with none keeps what it shows.
  header.cell(0)->configure(nullptr);
  EXPECT_EQ(header.cell(0)->titleLabel()->text(), "Filters");
}

// --- Sort labels and chooser

TEST(SortChooser, SixLabelledOrdersThenCancel) {
  // A label is the field's name followed by "ascending" or "descending", for ThingShapeSort too.
  EXPECT_EQ(label(ThingSort::creationDate(SortableDirection::asc)), "Creation date ascending");
  EXPECT_EQ(label(plexa::ThingShapeSort::externalId(SortableDirection::desc)), "External id descending");

  std::vector<std::vector<ThingSort>> chosen;
  // An action sheet titled "Sort" with no message. Each chosen sort list is recorded.
  auto chooser = std::make_shared<SortViewController<ThingSort>>("Sort", std::nullopt, platform::AlertControllerStyle::actionSheet);
  chooser->setOnNewSortValidated([&](std::vector<ThingSort> sorts) { chosen.push_back(std::move(sorts)); });
  chooser->loadViewIfNeeded();
  const auto& actions = chooser->actions();
  // Seven actions: three fields in two directions make six orders, followed by Cancel.
  ASSERT_EQ(actions.size(), 7u);
  const std::vector<std::string> titles{"Name ascending",    "Name descending",        "Unique id ascending",
                                        "Unique id descending", "Creation date ascending", "Creation date descending"};
  for (std::size_t i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(actions[i]->title(), titles[i]);
    EXPECT_EQ(actions[i]->style(), platform::AlertActionStyle::default_);
  }
  EXPECT_EQ(actions[6]->title(), "Cancel");
  EXPECT_EQ(actions[6]->style(), platform::AlertActionStyle::cancel);
  EXPECT_EQ(chooser->preferredStyle(), platform::AlertControllerStyle::actionSheet);

  // Cancel closes without calling the handler.
  EXPECT_TRUE(chooser->tapAction(actions[6]));
  EXPECT_TRUE(chosen.empty());
  // "Name descending" hands the handler a one-element list holding the name sort, descending.
  EXPECT_TRUE(chooser->tapAction(actions[1]));
  EXPECT_EQ(chosen, (std::vector<std::vector<ThingSort>>{{ThingSort::name(SortableDirection::desc)}}));

  // Without a handler, choosing does nothing.
  auto bare = std::make_shared<SortViewController<plexa::ThingShapeSort>>("Sort", std::nullopt,
                                                                          platform::AlertControllerStyle::actionSheet);
  bare->loadViewIfNeeded();
  ASSERT_EQ(bare->actions().size(), 7u);
  // With no handler, a choice is still accepted and nothing is recorded.
  EXPECT_TRUE(bare->tapAction(bare->actions()[0]));
}

// --- Filter screen

// A name filter: the field's text is the one text-search filter; a label
// field that must be filled.
class NameFilterScreen final : public FilterViewController<ThingFilter> {
 public:
  explicit NameFilterScreen(std::shared_ptr<tindra::Form> form) : FilterViewController(std::move(form)) {}

  // Builds a "Filters" form with a Criteria section of two fields. Only Label carries the required
  // rule.
  static std::shared_ptr<NameFilterScreen> make() {
    auto name = tindra::FieldComponent::make("Name");
    auto label = tindra::FieldComponent::make("Label");
    label->add(tindra::RequiredRule<std::string>("A label is needed"));
    auto form = tindra::Form::make("Filters");
    form << (tindra::Section::make("Criteria") << name << label);
    auto screen = std::make_shared<NameFilterScreen>(form);
    // The change handler holds the screen weakly: the screen owns the form, which owns the field
    // and its closure, so a strong capture would form a cycle. Once the screen is gone, the
    // handler returns early.
    std::weak_ptr<NameFilterScreen> weak = screen;
    name->onChange([weak](tindra::FieldComponent& field) {
      auto self = weak.lock();
      if (!self) return;
      std::vector<ThingFilter> filters;
      // An empty or missing name gives no filter; any other text gives one text-search filter. The
      // label never adds a filter.
      if (field.value() && !field.value()->empty()) filters.push_back(ThingFilter::filter(*field.value()));
      self->setFilters(std::move(filters));
    });
    screen->name = name;
    screen->label = label;
    return screen;
  }
  std::shared_ptr<tindra::FieldComponent> name;
  std::shared_ptr<tindra::FieldComponent> label;
};

class FilterScreen : public ::testing::Test {
 protected:
  // Shows a presenter, records each validated filter list, then presents the screen in a
  // navigation without animation.
  FilterScreen() {
    fixture.show(presenter);
    screen->setOnNewFilterValidated([this](std::vector<ThingFilter> filters) { validated.push_back(std::move(filters)); });
    presenter->present(std::make_shared<platform::NavigationController>(screen), false);
    fixture.settle();
  }
  // The screen counts as open while the presenter still has something presented.
  bool isOpen() const { return presenter->presentedViewController() != nullptr; }

  platform::test::ScreenFixture fixture;
  std::shared_ptr<platform::ViewController> presenter = std::make_shared<platform::ViewController>();
  std::shared_ptr<NameFilterScreen> screen = NameFilterScreen::make();
  std::vector<std::vector<ThingFilter>> validated;
};

TEST_F(FilterScreen, TitleCountsFiltersAndTheSearchButtonSitsOverTheForm) {
  EXPECT_EQ(screen->title(), "Filters");
  screen->setFilters({ThingFilter::filter("pump"), ThingFilter({.vxcode_exists = true})});
  screen->updateTitle();
  // updateTitle puts the number of filters in brackets: two filters give "Filters (2)".
  EXPECT_EQ(screen->title(), "Filters (2)");

  ASSERT_TRUE(screen->resetBarButtonItem());
  // Reset is the only right bar button.
  EXPECT_EQ(screen->navigationItem().rightBarButtonItems, std::vector{screen->resetBarButtonItem()});
  EXPECT_EQ(screen->resetBarButtonItem()->title(), "Reset");
  const auto& button = *screen->searchButton();
  EXPECT_EQ(button.title(), "Search");
  EXPECT_EQ(button.layer().cornerRadius, 25);
  const auto& subviews = screen->view()->subviews();
  // The search button must come right after the table in the subview order, which draws it over
  // the form. The table's bottom inset is 80.
  const auto table = std::find(subviews.begin(), subviews.end(), screen->tableView());
  ASSERT_NE(table, subviews.end());
  ASSERT_NE(table + 1, subviews.end());
  EXPECT_EQ(*(table + 1), screen->searchButton()) << "just above the form's table";
  EXPECT_EQ(screen->tableView()->contentInset().bottom, 80);
}

TEST_F(FilterScreen, InvalidFormStaysOpen) {
  // The name is filled but the required label is not, so validation fails. No list is recorded and
  // the screen stays open.
  screen->name->setValue("pump");
  EXPECT_TRUE(screen->searchButton()->tap());
  fixture.settle();
  EXPECT_TRUE(validated.empty());
  EXPECT_TRUE(isOpen());
  // The form engine shows the first error; the user closes it.
  auto* alert = dynamic_cast<platform::AlertController*>(presenter->presentedViewController()->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "A label is needed");
  // This tap closes the error alert.
  EXPECT_TRUE(alert->tapAction(1));
  fixture.settle();

  screen->label->setValue("red");
  EXPECT_TRUE(screen->searchButton()->tap());
  fixture.settle();
  // With the label filled, the search passes the name's single filter, and the screen closes.
  EXPECT_EQ(validated, (std::vector<std::vector<ThingFilter>>{{ThingFilter::filter("pump")}}));
  EXPECT_FALSE(isOpen());
}

TEST_F(FilterScreen, WithoutAHandlerItStillCloses) {
  screen->setOnNewFilterValidated(nullptr);
  screen->label->setValue("red");
  // Done closes the screen even with no handler to receive the filters.
  screen->doneBarButtonItemDidTouch();
  fixture.settle();
  EXPECT_FALSE(isOpen());
}

TEST_F(FilterScreen, ResetThenTitle) {
  screen->name->setValue("pump");
  screen->updateTitle();
  EXPECT_EQ(screen->title(), "Filters (1)");
  // The reset clears the field and the filters, and sets the title back to plain "Filters" without
  // a call to updateTitle.
  EXPECT_TRUE(screen->resetBarButtonItem()->tap());
  EXPECT_EQ(screen->name->value(), std::optional<std::string>());
  EXPECT_TRUE(screen->filters().empty());
  EXPECT_EQ(screen->title(), "Filters");
}

// --- Still-image scan fade

TEST(SniperFade, FadesInOverTheBaseDurationAndReportsCancellation) {
  // The same fade runs once to completion and once cancelled.
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "completed");
    platform::test::ScreenFixture fixture;
    // The journal is cleared so that only this transition's animations are recorded.
    platform::AnimationJournal::clear();
    ShowSniperAnimator animator;
    EXPECT_EQ(animator.transitionDuration(nullptr), 0.2);

    platform::View container(platform::Rect(0, 0, 375, 812));
    auto scan = std::make_shared<platform::ViewController>();
    auto sniper = std::make_shared<SniperViewController>();
    int finished = 0;
    // The context goes from a bare screen to the sniper screen inside a 375×812 container, and
    // counts its completion calls.
    auto context = std::make_shared<platform::TransitionContext>(container, scan.get(), sniper.get(), [&] { ++finished; });
    animator.animateTransition(*context);
    ASSERT_EQ(container.subviews().size(), 1u);
    EXPECT_EQ(container.subviews()[0], sniper->view());
    // The sniper view is the container's only subview at its final alpha. The fade is one 0.2 s
    // animation with no delay.
    EXPECT_EQ(sniper->view()->alpha(), 1);
    const auto records = platform::AnimationJournal::records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, "animate");
    EXPECT_EQ(records[0].duration, 0.2);
    EXPECT_EQ(records[0].delay, 0);

    // The cancellation happens before any time passes, so the context is still not completed after
    // settling.
    if (cancelled) context->cancelInteractiveTransition();
    fixture.settle();
    EXPECT_FALSE(context->isCompleted()) << "not before the fade ends";
    // 200 ms equals the 0.2 s duration, so the fade ends here. It succeeds only when not
    // cancelled, and completion runs exactly once.
    fixture.clock().advance(std::chrono::milliseconds(200));
    fixture.settle();
    EXPECT_TRUE(context->isCompleted());
    EXPECT_EQ(context->completedSuccessfully(), !cancelled);
    EXPECT_EQ(finished, 1);
  }
}

}  // namespace
}  // namespace halvane
