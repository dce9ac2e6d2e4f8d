/*
 * Exercises the form model with no screen: component factories and change callbacks, change
 * tracking and reset, validation order and its log trace, the link between cells and components,
 * the freeing of a dropped form, and the collection rules of Section and Form. JournalCell records
 * each call the model makes on a cell, together with the label of the component the cell shows at
 * that moment. bindCell links a cell and a component in both directions, so tests can see which
 * component a reused cell reports. LogCapture reads the "Value of field" line that each validation
 * writes.
 */
#include "platform/media/Image.h"
#include "tindra/BaseCell.h"
#include "tindra/ComponentType.h"
#include "tindra/Editable.h"
#include "tindra/Form.h"
#include "tindra/Section.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace tindra;

class TextComponent : public ComponentType<TextComponent, BaseEditable<std::string>> {
 public:
  using ComponentType::ComponentType;
};

class SecretComponent : public ComponentType<SecretComponent, BaseEditable<std::string>> {
 public:
  using ComponentType::ComponentType;
  // Returning true makes the validation trace mask the value.
  bool hasSecretValue() const override { return true; }
};

class CountComponent : public ComponentType<CountComponent, BaseEditable<int>> {
 public:
  using ComponentType::ComponentType;
};

class PicturesComponent : public ComponentType<PicturesComponent, BaseEditable<std::vector<platform::Image>>> {
 public:
  using ComponentType::ComponentType;
};

// BaseComponent holds no value. Its hasChanges is a stored flag, and form validation writes no
// trace line for it.
class NoteComponent : public ComponentType<NoteComponent, BaseComponent> {
 public:
  using ComponentType::ComponentType;
};

// A cell that writes down what the model calls on it, with the label of the
// component it shows at that moment.
class JournalCell : public BaseCell {
 public:
  // Holds the journal by reference, so the vector must outlive the cell.
  explicit JournalCell(std::vector<std::string>& journal) : journal_(journal) {}
  void setup() override { note("setup"); }
  void reset() override { note("reset"); }
  void update() override { note("update"); }
  void didSelect() override { note("didSelect"); }
  void onValidationChange() override { note("onValidationChange"); }

 private:
  void note(const std::string& call) {
    const auto shown = baseComponant();
    journal_.push_back(call + ":" + (shown ? shown->label() : std::string("-")));
  }
  std::vector<std::string>& journal_;
};

// Binds the cell as the form screen does.
void bindCell(const std::shared_ptr<BaseCell>& cell, const std::shared_ptr<Component>& component) {
  // Both directions are set. Rebinding the cell to another component does not clear the old
  // component's link, which the reuse test relies on.
  component->setBaseCell(cell);
  cell->setBaseComponant(component);
}

TEST(ComponentTest, FactoriesAndBuilderMethodsReturnTheSameComponent) {
  int configured = 0;
  // make runs the configure block once, before it returns.
  auto field = TextComponent::make("Name", [&](TextComponent& f) {
    ++configured;
    f.setId("name");
  });
  EXPECT_EQ(configured, 1);
  EXPECT_EQ(field->id(), "name");
  // Types that do not override reuseIdentifier answer "None".
  EXPECT_EQ(field->reuseIdentifier(), "None");
  EXPECT_EQ(NoteComponent::make("Note")->reuseIdentifier(), "None");

  std::vector<std::string> calls;
  auto chained = field->onChange([&](TextComponent& f) { calls.push_back("first " + f.value().value_or("")); })
                     ->onValidationChanged([&](TextComponent&) { calls.push_back("validated"); });
  EXPECT_EQ(chained, field);
  // A second onChange replaces the first, so only "second Ada" is recorded. The validation block
  // runs even though no rules exist.
  field->onChange([&](TextComponent& f) { calls.push_back("second " + f.value().value_or("")); });
  field->setValue("Ada");
  field->validate();
  EXPECT_EQ(calls, (std::vector<std::string>{"second Ada", "validated"}));

  // A construction value is both the default and the current value.
  auto counted = CountComponent::make("Count", 3, [](CountComponent& c) { c.setEditable(false); });
  EXPECT_EQ(counted->defaultValue(), 3);
  EXPECT_EQ(counted->value(), 3);
  EXPECT_FALSE(counted->editable());
}

TEST(ComponentTest, ValueChangesCallOnChangeOncePerStore) {
  int changes = 0;
  auto count = CountComponent::make("Count", 1, {});
  count->onChange([&](CountComponent&) { ++changes; });
  EXPECT_EQ(changes, 0);  // a construction value calls nothing
  count->setValue(2);
  // modifyValue edits the stored value in place and calls onChange once: 1 becomes 2, then 42, for
  // two calls.
  count->modifyValue([](std::optional<int>& v) { *v += 40; });
  EXPECT_EQ(count->value(), 42);
  EXPECT_EQ(changes, 2);
}

TEST(ComponentTest, HasChangesAndReset) {
  const struct {
    const char* name;
    std::optional<std::string> defaultValue;
    std::optional<std::string> newValue;
  } cases[] = {
      {"no default, set", std::nullopt, "x"},
      {"default, changed", "a", "b"},
      {"default, cleared", "a", std::nullopt},
  };
  // hasChanges compares the value with the default. Setting a new value makes it true. Reset
  // restores the default and calls onChange, giving two calls after the first reset and a third
  // even when nothing changes.
  for (const auto& c : cases) {
    auto field = TextComponent::make("F", c.defaultValue, {});
    int changes = 0;
    field->onChange([&](TextComponent&) { ++changes; });
    EXPECT_FALSE(field->hasChanges()) << c.name;
    field->setValue(c.newValue);
    EXPECT_TRUE(field->hasChanges()) << c.name;
    field->setHasChanges(false);  // computed: assigning has no effect
    EXPECT_TRUE(field->hasChanges()) << c.name;
    field->reset();
    EXPECT_FALSE(field->hasChanges()) << c.name;
    EXPECT_EQ(field->value(), c.defaultValue) << c.name;
    EXPECT_EQ(changes, 2) << c.name;
    field->reset();  // already at the default: still one call
    EXPECT_EQ(changes, 3) << c.name;
  }

  auto note = NoteComponent::make("Note");
  EXPECT_FALSE(note->hasChanges());
  // For a component without a value, setHasChanges does set the flag.
  note->setHasChanges(true);
  EXPECT_TRUE(note->hasChanges());
}

// Pictures count as unchanged only when the same bitmap sits in the same position. Equal pixels in
// a newly made bitmap, or an extra element, count as a change.
TEST(ComponentTest, PicturesCompareByIdentityElementByElement) {
  const auto pixel = [] { return *platform::Image::fromRGBA(1, 1, {1, 2, 3, 255}); };
  const platform::Image first = pixel();
  auto pictures = PicturesComponent::make("Pictures", std::vector<platform::Image>{first}, {});
  pictures->setValue(std::vector<platform::Image>{first});  // the same bitmap
  EXPECT_FALSE(pictures->hasChanges());
  pictures->setValue(std::vector<platform::Image>{pixel()});  // equal pixels, another bitmap
  EXPECT_TRUE(pictures->hasChanges());
  pictures->setValue(std::vector<platform::Image>{first, first});
  EXPECT_TRUE(pictures->hasChanges());
}

TEST(ValidationTest, ErrorsInRuleOrderAndTheCellAndCallbackCalled) {
  test_support::LogCapture log;
  std::vector<std::string> journal;
  auto cell = std::make_shared<JournalCell>(journal);
  int validated = 0;
  auto field = TextComponent::make("Name")->onValidationChanged([&](TextComponent&) {
    journal.push_back("block");
    ++validated;
  });
  bindCell(cell, field);
  // Rules run in the order added. "Ada" fails the e-mail and numeric rules and passes the required
  // one, giving two errors in that order.
  field->add(PatternRule(PatternType::email{}, "not an e-mail", false));
  field->add(NumericRule("not a number", false));
  field->add(RequiredRule<std::string>("passes"));
  field->setValue("Ada");

  const auto errors = field->validate();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].message(), "not an e-mail");
  EXPECT_EQ(errors[1].message(), "not a number");
  EXPECT_EQ(field->validationErrors(), errors);
  // Notification order: the cell's onValidationChange, then its setup, then the component's block.
  EXPECT_EQ(journal, (std::vector<std::string>{"onValidationChange:Name", "setup:Name", "block"}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Value of field Name : Optional(\"Ada\")."});

  // With no rules, validate still notifies the cell and the block and writes a trace line, giving
  // two lines and two block calls in all.
  field->removeAllRules();
  journal.clear();
  EXPECT_TRUE(field->validate().empty());
  EXPECT_TRUE(field->validationErrors().empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"onValidationChange:Name", "setup:Name", "block"}));
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_EQ(validated, 2);
}

TEST(ValidationTest, TraceLineDescribesEachKindOfValue) {
  using namespace std::chrono;
  // Strings are quoted, with inner quotes and backslashes escaped. An empty optional is nil, a
  // time point prints in UTC to the second, and an image prints as its pixel size.
  EXPECT_EQ(optionalDescription(std::optional<std::string>("say \"hi\" \\ bye")), R"(Optional("say \"hi\" \\ bye"))");
  EXPECT_EQ(optionalDescription(std::optional<int>(12)), "Optional(12)");
  EXPECT_EQ(optionalDescription(std::optional<float>(3.5f)), "Optional(3.5)");
  EXPECT_EQ(optionalDescription(std::optional<bool>(true)), "Optional(true)");
  EXPECT_EQ(optionalDescription(std::optional<std::string>()), "nil");
  const auto date = sys_days(year(2024) / 5 / 6) + hours(7) + minutes(8) + seconds(9) + milliseconds(500);
  EXPECT_EQ(optionalDescription(std::optional<system_clock::time_point>(date)), "Optional(2024-05-06 07:08:09 +0000)");
  const auto picture = *platform::Image::fromRGBA(640, 480, std::vector<std::uint8_t>(640 * 480 * 4));
  EXPECT_EQ(optionalDescription(std::optional(picture)), "Optional(<Image 640x480>)");
  EXPECT_EQ(optionalDescription(std::optional(std::vector<platform::Image>{picture})), "Optional([<Image 640x480>])");
}

TEST(ValidationTest, SecretValuesAreMaskedInTheTrace) {
  test_support::LogCapture log;
  auto password = SecretComponent::make("Password");
  // Both validations log: before a value is set the trace reads nil, and afterwards the text is
  // replaced by <secure>.
  password->validate();
  password->setValue("hunter2");
  password->validate();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Value of field Password : nil.",
                                                   "Value of field Password : Optional(<secure>)."}));
}

TEST(ValidationTest, FormValidatesEveryComponentOnceInDisplayOrder) {
  test_support::LogCapture log;
  auto form = Form::make("Report", DisplayMode::editing);
  auto a = TextComponent::make("A");
  a->add(RequiredRule<std::string>("A missing"));
  auto b = CountComponent::make("B");
  auto c = TextComponent::make("C");
  c->add(RequiredRule<std::string>("C missing"));
  // a lands in an unnamed first section. Each appended Section becomes the last one, and the
  // components after it join it, so the note and B go into "Second" and C into "Third".
  form << a << Section::make("Second") << NoteComponent::make("note") << b;
  form << Section::make("Empty") << Section::make("Third") << c;

  // Each component is validated once, in display order. B has no rules but is still traced, the
  // note is not traced, and the empty section adds nothing: three lines and two errors.
  const auto errors = form->validate();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].message(), "A missing");
  EXPECT_EQ(errors[1].message(), "C missing");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Value of field A : nil.", "Value of field B : nil.", "Value of field C : nil."}));

  a->setValue("x");
  c->setValue("y");
  EXPECT_TRUE(form->validate().empty());
  // The second pass adds three more lines, six in all.
  EXPECT_EQ(log.lines().size(), 6u);
  EXPECT_TRUE(form->hasChanges());
  form->reset();
  EXPECT_FALSE(form->hasChanges());
  EXPECT_FALSE(Form::make()->hasChanges());
  EXPECT_FALSE(Section::make()->hasChanges());
}

TEST(CellTest, SelectionWithAndWithoutACell) {
  std::vector<std::string> journal;
  auto field = TextComponent::make("Name")->onCellSelected([&](TextComponent&) { journal.push_back("block"); });
  field->didSelect();  // never shown: only the callback
  EXPECT_EQ(journal, std::vector<std::string>{"block"});
  auto cell = std::make_shared<JournalCell>(journal);
  bindCell(cell, field);
  journal.clear();
  // With a cell bound, the cell's didSelect runs before the block.
  field->didSelect();
  EXPECT_EQ(journal, (std::vector<std::string>{"didSelect:Name", "block"}));
}

TEST(CellTest, ACellReusedForAnotherRowStillReceivesValidationAndReset) {
  std::vector<std::string> journal;
  auto cell = std::make_shared<JournalCell>(journal);
  auto first = TextComponent::make("First");
  auto second = TextComponent::make("Second");
  bindCell(cell, first);
  bindCell(cell, second);  // the row of `first` scrolled away, its cell shows `second`
  first->validate();
  first->reset();
  // first still reaches the cell, which reports Second. reset calls reset and then setup on it.
  EXPECT_EQ(journal, (std::vector<std::string>{"onValidationChange:Second", "setup:Second", "reset:Second", "setup:Second"}));
}

// Every weak pointer must expire after the scope, so no link among form, section, component, cell
// and onChange block keeps the others alive.
TEST(MemoryTest, ADroppedFormFreesSectionsComponentsAndCells) {
  std::vector<std::string> journal;
  std::weak_ptr<Form> form;
  std::weak_ptr<Section> section;
  std::weak_ptr<TextComponent> field;
  std::weak_ptr<BaseCell> cell;
  {
    auto built = Form::make();
    auto named = Section::make("S");
    // The block changes the label through its argument, not by capturing text.
    auto text = TextComponent::make("T")->onChange([](TextComponent& self) { self.setLabel("changed"); });
    auto shown = std::make_shared<JournalCell>(journal);
    built << named << text;
    bindCell(shown, text);
    text->setValue("x");
    EXPECT_EQ(text->label(), "changed");
    EXPECT_EQ(text->indexPath(), (platform::IndexPath{0, 0}));
    form = built;
    section = named;
    field = text;
    cell = shown;
  }
  EXPECT_TRUE(form.expired());
  EXPECT_TRUE(section.expired());
  EXPECT_TRUE(field.expired());
  EXPECT_TRUE(cell.expired());
}

TEST(CollectionTest, LastSectionRule) {
  auto form = Form::make();
  auto a = TextComponent::make("A");
  auto b = TextComponent::make("B");
  auto c = TextComponent::make("C");
  auto named = Section::make("Named");
  form << a << b;
  ASSERT_EQ(form->count(), 1u);
  EXPECT_EQ(form->first()->name(), std::nullopt);
  EXPECT_EQ(form->first()->count(), 2u);
  // Once a section is appended, later components join it, so c goes to Named at {1, 0}.
  form << named << c;
  ASSERT_EQ(form->count(), 2u);
  EXPECT_EQ(named->count(), 1u);
  EXPECT_EQ((*named)[0], c);
  EXPECT_EQ(c->section(), named);
  EXPECT_EQ(named->form(), form);
  EXPECT_EQ(b->indexPath(), (platform::IndexPath{0, 1}));
  EXPECT_EQ(c->indexPath(), (platform::IndexPath{1, 0}));

  auto d = TextComponent::make("D");
  form->appendToLastSection(d);
  EXPECT_EQ(d->indexPath(), (platform::IndexPath{1, 1}));
  auto standalone = Section::make();
  // Appending a to another section repoints its section. That section belongs to no form, so a has
  // no index path.
  standalone << a;
  EXPECT_EQ(a->section(), standalone);
  EXPECT_EQ(a->indexPath(), std::nullopt);  // a section outside any form
}

TEST(CollectionTest, ComponentsSkipAnEmptyMiddleSection) {
  auto a = TextComponent::make("A");
  auto b = TextComponent::make("B");
  auto form = Form::make();
  form << Section::make("one") << a << Section::make("empty") << Section::make("three") << b;
  EXPECT_EQ(form->components(), (std::vector<std::shared_ptr<Component>>{a, b}));
}

// What each operation does to the back-reference of the elements it touches.
TEST(CollectionTest, BackReferencePerOperation) {
  using Components = std::vector<std::shared_ptr<Component>>;
  const auto fresh = [] { return TextComponent::make("x"); };
  const auto holder = [](const std::shared_ptr<Component>& c) { return c->section(); };

  // Trace of the contents: [a], [a,b,c], set(0) gives [d,b,c], set(1,3) gives [d,a,e], append
  // gives [d,a,e,b], swapAt(0,3) gives [b,a,e,d], insert gives [b,f,a,e,d], replaceSubrange gives
  // [g,f,a,e,d], then remove(1) takes f, removeLast takes d, and removing a leaves [g,e].
  auto section = Section::make();
  auto other = Section::make();
  auto a = fresh(), b = fresh(), c = fresh(), d = fresh(), e = fresh();

  section->append(a);
  EXPECT_EQ(holder(a), section) << "append";
  section->append(Components{b, c});
  EXPECT_EQ(holder(b), section) << "append(contentsOf:)";
  EXPECT_EQ(holder(c), section) << "append(contentsOf:)";

  // d gets another section first, so the check shows that set repoints the new element.
  d->setSection(other);
  section->set(0, d);
  EXPECT_EQ(holder(d), section) << "assignment sets the new element";
  EXPECT_EQ(holder(a), section) << "assignment leaves the old element";

  a->setSection(other);
  section->set(1, 3, Components{a, e});
  EXPECT_EQ(holder(a), section) << "range assignment";
  EXPECT_EQ(holder(e), section) << "range assignment";

  b->setSection(other);
  section->append(b);
  // b is repointed away after being appended, so only swapAt can set it back.
  b->setSection(other);
  section->swapAt(0, 3);
  EXPECT_EQ(holder(b), section) << "swapAt";
  EXPECT_EQ(section->index(b), 0u);

  auto f = fresh();
  // insert stores f without setting its section, so f has no index path even though index finds
  // it.
  section->insert(f, 1);
  EXPECT_EQ(holder(f), nullptr) << "insert leaves it";
  EXPECT_EQ(f->indexPath(), std::nullopt);
  EXPECT_EQ(section->index(f), 1u);

  auto g = fresh();
  section->replaceSubrange(0, 1, Components{g});
  EXPECT_EQ(holder(g), nullptr) << "replaceSubrange leaves it";
  EXPECT_EQ(holder(b), section) << "replaceSubrange leaves the removed one";

  auto removed = section->remove(1);
  EXPECT_EQ(removed, f);
  auto last = section->removeLast();
  EXPECT_EQ(holder(last), section) << "removeLast leaves it";
  section->removeAllWhere([&](const auto& element) { return element == a; });
  EXPECT_EQ(holder(a), section) << "removeAll(where:) leaves it";

  // Keeps g and e to check after removeAll(true), which clears their sections.
  const auto remaining = section->subrange(0, section->count());
  section->removeAll(true);
  EXPECT_TRUE(section->isEmpty());
  for (const auto& element : remaining) EXPECT_EQ(holder(element), nullptr) << "removeAll clears it";

  auto repeated = Section::make(a, 3);
  EXPECT_EQ(repeated->count(), 3u);
  EXPECT_EQ(holder(a), repeated) << "repeated-element construction";
  auto sequence = Section::make(Components{b, c});
  EXPECT_EQ(holder(c), sequence) << "sequence construction";
}

TEST(CollectionTest, FormSectionsFollowTheSameRules) {
  auto form = Form::make();
  auto s1 = Section::make("1"), s2 = Section::make("2"), s3 = Section::make("3");
  form->append(s1);
  form->append(std::vector{s2});
  EXPECT_EQ(s2->form(), form);
  EXPECT_EQ(s2->index(), 1u);
  // Inserting does not set the form, so s3 has no form and no index; the form now holds s3, s1,
  // s2.
  form->insert(s3, 0);
  EXPECT_EQ(s3->form(), nullptr);
  EXPECT_EQ(s3->index(), std::nullopt);
  // Removes positions 1 to 3, which are s1 and s2. s2 keeps its form pointer but is no longer
  // found, so its index is empty.
  form->replaceSubrange(1, 3, {});
  EXPECT_EQ(s2->form(), form) << "still set, but the form no longer holds it";
  EXPECT_EQ(s2->index(), std::nullopt);
  form->removeAll();
  EXPECT_EQ(s3->form(), nullptr);
  auto repeated = Form::make(s1, 2);
  EXPECT_EQ(repeated->count(), 2u);
  EXPECT_EQ(s1->form(), repeated);
}

// index matches by identity: a component with the same label and value, or a section with the same
// name, is not found.
TEST(CollectionTest, IndexFindsByIdentity) {
  auto section = Section::make();
  auto field = TextComponent::make("Same", std::string("v"), {});
  auto lookalike = TextComponent::make("Same", std::string("v"), {});
  section << field;
  EXPECT_EQ(section->index(field), 0u);
  EXPECT_EQ(section->index(lookalike), std::nullopt);
  auto form = Form::make();
  auto named = Section::make("N");
  form << named;
  EXPECT_EQ(form->index(named), 0u);
  EXPECT_EQ(form->index(Section::make("N")), std::nullopt);
}

// Each position or range outside the one-element section throws out_of_range. The final checks
// show none of these calls left a change: the count stays 1 and x stays unattached.
TEST(CollectionTest, PositionsOutsideTheCollectionThrow) {
  auto section = Section::make();
  section << TextComponent::make("A");
  auto x = TextComponent::make("X");
  EXPECT_THROW(section->set(1, x), std::out_of_range);
  EXPECT_THROW((void)(*section)[5], std::out_of_range);
  EXPECT_THROW(section->insert(x, 2), std::out_of_range);
  EXPECT_THROW(section->remove(1), std::out_of_range);
  EXPECT_THROW(section->removeSubrange(1, 0), std::out_of_range);
  EXPECT_THROW(section->removeLast(2), std::out_of_range);
  EXPECT_THROW(section->set(0, 1, {}), std::out_of_range);
  EXPECT_THROW(section->swapAt(0, 1), std::out_of_range);
  EXPECT_THROW(Form::make()->removeFirst(), std::out_of_range);
  EXPECT_THROW((void)Form::make()->last(), std::out_of_range);
  EXPECT_EQ(section->count(), 1u);
  EXPECT_EQ(x->section(), nullptr);
}

}  // namespace
