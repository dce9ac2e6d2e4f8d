// Select fields and their choice screen: rows, ticks, search, picks that
// close the screen once, read-only fields and screens left by "back".

#include "platform/foundation/Locale.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "tindra/Select.h"
#include "tindra/SimpleCells.h"
#include "FormTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tindra_select_tests {

using namespace tindra;

// Builds a shared choice whose title is shown and whose value is stored.
std::shared_ptr<StringSelectableValue> choice(std::string title, std::string value) {
  return std::make_shared<StringSelectableValue>(std::move(title), std::move(value));
}

// Each test gets a fresh fixture and a count of onChange calls.
class SelectTest : public ::testing::Test {
 protected:
  test::FormFixture fixture{test::engineNibs()};
  int changes = 0;

  // Every select here is labelled "City", and each change it reports bumps changes.
  std::shared_ptr<SelectComponent> select(Choices values) {
    auto component = SelectComponent::make("City", std::move(values));
    component->onChange([this](SelectComponent&) { ++changes; });
    return component;
  }
  // One section holding one row puts the select at index path {0, 0}, which open taps.
  std::shared_ptr<Form> formOf(const std::shared_ptr<SelectComponent>& component) {
    auto form = Form::make("Trip");
    form << (Section::make("Where") << component);
    return form;
  }
  // Taps the select row of the screen and answers the choice screen opened.
  std::shared_ptr<SelectFormViewController> open(FormViewController& screen) {
    // EXPECT rather than ASSERT, because a helper returning a value cannot use ASSERT; a failed
    // tap still shows up and the caller gets null.
    EXPECT_TRUE(screen.tableView()->tapRow({0, 0}));
    fixture.settle();
    auto* navigation = screen.navigationController();
    // The choice screen is pushed when the form has a navigation controller and presented
    // otherwise, so the code looks at whichever one applies.
    platform::ViewController* top = navigation ? navigation->topViewController() : screen.presentedViewController();
    auto* choices = dynamic_cast<SelectFormViewController*>(top);
    if (!choices) return nullptr;
    // Lays the screen out so its table has rows before a test taps them.
    choices->view()->layoutIfNeeded();
    // shared_from_this gives the caller shared ownership of the screen found through a raw
    // pointer.
    return std::static_pointer_cast<SelectFormViewController>(choices->shared_from_this());
  }
  // Collects the row titles in order. With tickedOnly, only rows whose isSelected is set are kept.
  static std::vector<std::string> rows(SelectFormViewController& screen, bool tickedOnly = false) {
    std::vector<std::string> out;
    for (const auto& c : screen.form()->components()) {
      auto label = std::dynamic_pointer_cast<LabelComponent>(c);
      if (!tickedOnly || label->isSelected()) out.push_back(label->label());
    }
    return out;
  }
};

// Even with no choices, the screen has one empty section titled with the field's label, and a
// search bar that stays visible.
TEST_F(SelectTest, AnEmptyListGivesOneEmptySectionNamedAfterTheLabel) {
  auto screen = fixture.showForm(formOf(select({})));
  auto choices = open(*screen->formViewController());
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(choices->title(), "City");
  ASSERT_EQ(choices->form()->count(), 1u);
  EXPECT_EQ((*choices->form())[0]->name(), "City");
  EXPECT_EQ((*choices->form())[0]->count(), 0u);
  ASSERT_NE(choices->navigationItem().searchController, nullptr);
  EXPECT_EQ(choices->navigationItem().searchController->searchBar().placeholder(), "Search");
  EXPECT_FALSE(choices->navigationItem().searchController->obscuresBackgroundDuringPresentation());
  EXPECT_FALSE(choices->navigationItem().hidesSearchBarWhenScrolling);
}

// Two choices share "fr". Setting that value ticks both rows, and the field shows the first
// matching title, "Paris".
TEST_F(SelectTest, DuplicateValuesTickBothRowsAndTheFieldShowsTheFirstTitle) {
  auto component = select({choice("Paris", "fr"), choice("Lyon", "ly"), choice("France", "fr")});
  component->setValue("fr");
  auto screen = fixture.showForm(formOf(component));
  auto cell = std::dynamic_pointer_cast<SelectCell>(component->baseCell());
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->selectedValueLabel()->text(), "Paris");
  auto choices = open(*screen->formViewController());
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(rows(*choices, true), (std::vector<std::string>{"Paris", "France"}));
}

// "BE" ignores case and matches on title or value: Berlin matches both ways yet appears once,
// Lisbon matches through "pt-lbe", Bern through its title, and Rome not at all.
TEST_F(SelectTest, SearchKeepsChoicesWhoseValueOrTitleContainsTheTextOnce) {
  auto component = select({choice("Berlin", "ber"), choice("Lisbon", "pt-lbe"), choice("Bern", "ch"), choice("Rome", "it")});
  auto screen = fixture.showForm(formOf(component));
  auto choices = open(*screen->formViewController());
  ASSERT_NE(choices, nullptr);
  auto& search = *choices->navigationItem().searchController;
  search.type("BE");
  EXPECT_EQ(rows(*choices), (std::vector<std::string>{"Berlin", "Lisbon", "Bern"}));
  // Clearing the text brings back every choice in its original order.
  search.type("");
  EXPECT_EQ(rows(*choices), (std::vector<std::string>{"Berlin", "Lisbon", "Bern", "Rome"}));
  // A cancelled search shows every choice again; the same text filters anew.
  search.type("BE");
  // Cancelling drops the filter, and typing the same text again filters once more instead of being
  // taken as unchanged.
  search.setActive(false);
  EXPECT_EQ(rows(*choices), (std::vector<std::string>{"Berlin", "Lisbon", "Bern", "Rome"}));
  search.type("BE");
  EXPECT_EQ(rows(*choices), (std::vector<std::string>{"Berlin", "Lisbon", "Bern"}));

  // Searchability is read when a screen opens, so the test goes back and opens a new one.
  component->setIsSearchable(false);
  fixture.driver().back();
  auto plain = open(*screen->formViewController());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->navigationItem().searchController, nullptr);
}

TEST_F(SelectTest, APickSetsTheValueRedrawsTheRowAndPopsOnce) {
  // The form screen sits above another screen, so a second pop would take it away.
  auto component = select({choice("Paris", "fr"), choice("Rome", "it")});
  auto formScreen = std::make_shared<FormViewController>(formOf(component));
  auto navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
  fixture.show(navigation);
  navigation->pushViewController(formScreen, false);
  fixture.settle();
  fixture.window()->layoutIfNeeded();
  auto choices = open(*formScreen);
  ASSERT_NE(choices, nullptr);
  // The second tap comes before the screen settles. Only the first pick counts: the value is "it",
  // one change is reported, and only one pop happens, leaving the form on top.
  ASSERT_TRUE(choices->tableView()->tapRow({0, 1}));
  choices->tableView()->tapRow({0, 0});
  fixture.settle();
  EXPECT_EQ(navigation->topViewController(), formScreen.get());
  EXPECT_EQ(component->value(), "it");
  EXPECT_EQ(changes, 1);
  // A layout pass lets the cell show the new title.
  fixture.window()->layoutIfNeeded();
  EXPECT_EQ(std::dynamic_pointer_cast<SelectCell>(component->baseCell())->selectedValueLabel()->text(), "Rome");
}

// The form is shown without a navigation controller, so the choices are presented, and a pick
// dismisses them.
TEST_F(SelectTest, APickDismissesAPresentedChoiceScreen) {
  auto component = select({choice("Paris", "fr")});
  auto formScreen = std::make_shared<FormViewController>(formOf(component));
  fixture.show(formScreen);
  fixture.settle();
  fixture.window()->layoutIfNeeded();
  auto choices = open(*formScreen);
  ASSERT_NE(choices, nullptr);
  ASSERT_TRUE(choices->tableView()->tapRow({0, 0}));
  fixture.settle();
  EXPECT_EQ(formScreen->presentedViewController(), nullptr);
  EXPECT_EQ(component->value(), "fr");
  EXPECT_EQ(changes, 1);
}

// The tap is accepted, but nothing opens and the row ends up deselected.
TEST_F(SelectTest, AReadOnlySelectOpensNothingButIsDeselected) {
  auto component = select({choice("Paris", "fr")});
  component->setEditable(false);
  auto screen = fixture.showForm(formOf(component));
  auto table = screen->formViewController()->tableView();
  ASSERT_TRUE(table->tapRow({0, 0}));
  fixture.settle();
  EXPECT_EQ(screen->topViewController(), screen->formViewController().get());
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(SelectTest, OpenScreensKeepTheirCopyAndAreFreedWhenLeft) {
  auto component = select({choice("Paris", "fr")});
  auto screen = fixture.showForm(formOf(component));
  std::weak_ptr<SelectFormViewController> weak;
  {
    auto choices = open(*screen->formViewController());
    ASSERT_NE(choices, nullptr);
    // Values replaced after opening do not reach the open screen, even after reloadChoices,
    // because it keeps the choices it opened with.
    component->setValues({choice("Oslo", "no"), choice("Bern", "ch")});
    choices->reloadChoices();
    EXPECT_EQ(rows(*choices), (std::vector<std::string>{"Paris"}));
    weak = choices;
  }
  ASSERT_TRUE(fixture.driver().back());
  fixture.settle();
  // Once the screen is left, nothing else holds it, and with no pick made the value is still
  // empty.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(component->value(), std::nullopt);
}

}  // namespace tindra_select_tests
