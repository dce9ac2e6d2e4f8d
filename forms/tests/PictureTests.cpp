// Picture fields in a shown form: the add item and its limit, the source
// sheet, unavailable sources, picks (of a picture or of none), delete, the
// preview, read-only lists and pictures held before set-up.

#include "platform/ui/AlertController.h"
#include "tindra/Form.h"
#include "tindra/PictureCells.h"
#include "tindra/Section.h"
#include "FormTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tindra_picture_tests {

using namespace tindra;
using Source = platform::ImagePickerControllerSourceType;
using Pictures = std::vector<platform::Image>;
using test::solidPicture;

// Each test gets a new fixture; screen holds the form last shown, and tapRow, presented and
// actionTitles act on it.
class PictureTest : public ::testing::Test {
 protected:
  test::FormFixture fixture{test::engineNibs()};
  // Counts onChange calls from components built by list() and by tests that add the same handler;
  // tests reset it before the step they check.
  int changes = 0;

  // Source availability is set on the image picker class itself, outside this fixture, so the
  // destructor makes all three sources available again. Without this reset, a source switched off
  // in one test would still be off in later tests.
  ~PictureTest() override {
    for (const auto source : {Source::photoLibrary, Source::camera, Source::savedPhotosAlbum})
      platform::ImagePickerController::setSourceTypeAvailable(source, true);
  }

  // The component becomes the only row, at index path {0, 0}, which is the row tapRow taps.
  std::shared_ptr<TindraViewController> show(const std::shared_ptr<Component>& component, DisplayMode mode = DisplayMode::editing) {
    auto form = Form::make("F", mode);
    form << (Section::make("S") << component);
    screen = fixture.showForm(form);
    return screen;
  }
  // Builds the list under test with an onChange that bumps changes. The limit cases show that
  // maxImages 0 means no limit and -1 means no picture can be added.
  std::shared_ptr<MultipleImagePickerComponent> list(std::optional<Pictures> pictures, std::int64_t maxImages = 0) {
    auto component = MultipleImagePickerComponent::make("Photos", std::move(pictures), [&](MultipleImagePickerComponent& c) {
                       c.setMaxImages(maxImages);
                     })->onChange([this](MultipleImagePickerComponent&) { ++changes; });
    return component;
  }
  template <class C>
  std::shared_ptr<C> cellOf(const std::shared_ptr<Component>& component) const {
    return std::dynamic_pointer_cast<C>(component->baseCell());
  }
  // Settling after the tap lets any sheet or picker finish presenting before the test inspects it.
  void tapRow() {
    ASSERT_TRUE(screen->formViewController()->tableView()->tapRow({0, 0}));
    fixture.settle();
  }
  platform::ViewController* presented() const { return screen->presentedViewController(); }
  // The displayed action titles of the sheet or alert on top.
  std::vector<std::string> actionTitles() const {
    std::vector<std::string> out;
    // Only an alert or sheet gives titles; any other controller on top, or none, gives an empty
    // list.
    if (auto* alert = dynamic_cast<platform::AlertController*>(presented()))
      for (const auto& action : alert->displayedActions()) out.push_back(action->title());
    return out;
  }
  // The picker on top finishes with no picture in its result.
  bool pickNothing() {
    fixture.settle();
    auto* picker = dynamic_cast<ImagePickerViewController*>(presented());
    // Returns false when the controller on top is not an image picker, so callers can assert that
    // the picker actually opened.
    if (!picker) return false;
    picker->didFinishPickingMediaWithInfo(*picker, {});
    fixture.settle();
    return true;
  }
  // Writes a 3×2 solid picture of the given shade to a PNG under the fixture's home and returns
  // its path; the shade in the file name keeps each picture's file separate.
  std::string pictureFile(std::uint8_t shade) {
    return test::writePictureFile(fixture.home() / ("picture" + std::to_string(shade) + ".png"), solidPicture(3, 2, shade));
  }
  // Per item of the list cell: whether it is the add item, and its delete
  // button's state.
  struct Item {
    bool add;
    bool deleteEnabled;
    // Defaulted equality lets whole item lists be compared with EXPECT_EQ.
    friend bool operator==(const Item&, const Item&) = default;
  };
  // Scrolls to each item and lays the view out again so the item has a cell even if it started off
  // screen. Items whose cell is not an add/delete cell are skipped. deleteEnabled is true only
  // when the delete button is both visible and enabled.
  std::vector<Item> items(MultipleImagePickerCell& cell) {
    cell.collectionView()->layoutIfNeeded();
    std::vector<Item> out;
    for (int i = 0; i < cell.collectionView()->numberOfItems(0); ++i) {
      cell.collectionView()->scrollToItem({0, i}, false);
      cell.collectionView()->layoutIfNeeded();
      auto item = std::dynamic_pointer_cast<PickerAddCollectionViewCell>(cell.collectionView()->cellForItem({0, i}));
      if (!item) continue;
      out.push_back({!item->addButton()->isHidden(), !item->deleteButton()->isHidden() && item->deleteButton()->isEnabled()});
    }
    return out;
  }

  std::shared_ptr<TindraViewController> screen;
};

// Each case gives the limit, the number of pictures held and whether adding is allowed. For
// example, {3, 3} is at the limit, so there is no add item; {3, 2} is below it; a limit of 0
// always allows adding; a limit of -1 never does.
TEST_F(PictureTest, TheAddItemFollowsTheLimit) {
  const struct {
    std::int64_t maxImages;
    std::size_t pictures;
    bool canAdd;
  } cases[] = {{3, 3, false}, {3, 2, true}, {0, 0, true}, {0, 3, true}, {-1, 0, false}, {1, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxImages) + " / " + std::to_string(c.pictures));
    Pictures pictures;
    for (std::size_t i = 0; i < c.pictures; ++i) pictures.push_back(solidPicture(2, 2, static_cast<std::uint8_t>(i)));
    auto component = list(pictures, c.maxImages);
    show(component);
    auto cell = cellOf<MultipleImagePickerCell>(component);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->canAddPicture(), c.canAdd);
    const auto shown = items(*cell);
    // The cell shows one item per picture, plus one more when the add item is present.
    ASSERT_EQ(shown.size(), c.pictures + (c.canAdd ? 1 : 0));
    if (c.canAdd) {
      // The add item comes first and has no delete button; every picture item after it has an
      // enabled delete button.
      EXPECT_EQ(shown.front(), (Item{true, false}));
    }
    for (std::size_t i = c.canAdd ? 1 : 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], (Item{false, true}));
    tapRow();
    EXPECT_EQ(presented() != nullptr, c.canAdd) << "the row opens the picker only below the limit";
    // Whatever the tap opened is dismissed so the next case starts with nothing presented.
    if (presented()) presented()->dismiss(false);
    fixture.settle();
  }
}

// The same three pictures are used twice: with a limit of 3 the list is full and has no add item,
// and with a limit of 0 the add item sits at index 0.
TEST_F(PictureTest, DeleteMapsTheItemWithAndWithoutTheAddItem) {
  const auto a = solidPicture(2, 2, 1), b = solidPicture(2, 2, 2), c = solidPicture(2, 2, 3);
  for (const std::int64_t maxImages : {3, 0}) {
    SCOPED_TRACE(maxImages);
    auto component = list(Pictures{a, b, c}, maxImages);
    show(component);
    auto cell = cellOf<MultipleImagePickerCell>(component);
    // Reset so that only the delete below is counted.
    changes = 0;
    // The second picture: item 1 without the add item, item 2 with it.
    cell->collectionView()->layoutIfNeeded();
    auto item = std::dynamic_pointer_cast<PickerAddCollectionViewCell>(cell->collectionView()->cellForItem({0, maxImages == 3 ? 1 : 2}));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->deleteButton()->tap());
    EXPECT_EQ(component->value(), (Pictures{a, c}));
    EXPECT_EQ(changes, 1);
    // With a limit of 3, two pictures are below the limit again; with no limit the add item was
    // already there.
    EXPECT_TRUE(items(*cell).front().add) << "below the limit again, the add item comes back";
  }
}

TEST_F(PictureTest, ListsStartEmptyAndTakeNewPicturesFirst) {
  auto component = list(std::nullopt);
  show(component);
  // Showing the list must neither fire onChange nor mark the form as changed.
  EXPECT_EQ(component->value(), std::nullopt) << "showing the list writes nothing into it";
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(screen->formViewController()->form()->hasChanges());
  EXPECT_EQ(items(*cellOf<MultipleImagePickerCell>(component)).size(), 1u) << "only the add item";
  for (const std::uint8_t shade : {10, 20}) {
    tapRow();  // one source: the picker at once
    auto* picker = dynamic_cast<ImagePickerViewController*>(presented());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->sourceType(), Source::photoLibrary);
    // The test expects the list's picker to carry no component, unlike the single picker in the
    // sheet test.
    EXPECT_EQ(picker->component(), nullptr);
    ASSERT_TRUE(fixture.driver().pick(pictureFile(shade)));
    EXPECT_EQ(presented(), nullptr);
  }
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(component->value()->size(), 2u);
  // The second pick used shade 20, so a first pixel of 20 shows new pictures are inserted at the
  // front.
  EXPECT_EQ(component->value()->front().pixels()[0], 20) << "the newest picture comes first";
  // Two pictures plus the add item.
  EXPECT_EQ(items(*cellOf<MultipleImagePickerCell>(component)).size(), 3u);

  // Deleted again, one by one: a list emptied is none again, as it started.
  auto cell = cellOf<MultipleImagePickerCell>(component);
  // The add item stays at index 0, so index 1 is always the first remaining picture; deleting it
  // twice empties the list.
  for (const std::size_t left : {1, 0}) {
    cell->collectionView()->layoutIfNeeded();
    auto item = std::dynamic_pointer_cast<PickerAddCollectionViewCell>(cell->collectionView()->cellForItem({0, 1}));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->deleteButton()->tap());
    EXPECT_EQ(component->value().value_or(Pictures{}).size(), left);
  }
  // Once emptied, the list reads as none again and the form reports no changes, even though
  // onChange fired for 2 picks plus 2 deletes.
  EXPECT_EQ(component->value(), std::nullopt);
  EXPECT_FALSE(screen->formViewController()->form()->hasChanges());
  EXPECT_EQ(changes, 4);
}

// Each case gives the sources, whether a picture is held, whether the component is a list, and the
// sheet titles expected. With a single source and nothing to delete, the picker opens directly.
// Otherwise the sheet lists the sources in the order given, then Delete for a held single picture,
// then Cancel. With no sources the sheet still opens with Cancel. A list never offers Delete here,
// even when it holds a picture.
TEST_F(PictureTest, TheSheetListsSourcesThenDeleteThenCancel) {
  const auto held = solidPicture(2, 2, 9);
  const struct {
    std::vector<Source> sources;
    bool holdsPicture;
    bool list;
    std::vector<std::string> titles;  // empty: the picker opens at once
  } cases[] = {
      {{Source::camera}, false, false, {}},
      {{Source::camera}, true, false, {"FORM_PICTURE_SELECT_CAMERA", "FORM_PICTURE_SELECT_DELETE", "FORM_PICTURE_SELECT_CANCEL"}},
      {{Source::savedPhotosAlbum, Source::photoLibrary, Source::camera},
       false,
       false,
       {"FORM_PICTURE_SELECT_SAVED", "FORM_PICTURE_SELECT_LIBRARY", "FORM_PICTURE_SELECT_CAMERA", "FORM_PICTURE_SELECT_CANCEL"}},
      {{}, false, false, {"FORM_PICTURE_SELECT_CANCEL"}},
      {{}, true, false, {"FORM_PICTURE_SELECT_DELETE", "FORM_PICTURE_SELECT_CANCEL"}},
      {{}, false, true, {"FORM_PICTURE_SELECT_CANCEL"}},
      {{Source::camera, Source::photoLibrary}, true, true, {"FORM_PICTURE_SELECT_CAMERA", "FORM_PICTURE_SELECT_LIBRARY", "FORM_PICTURE_SELECT_CANCEL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.titles));
    std::shared_ptr<Component> component;
    if (c.list) {
      auto pictures = list(c.holdsPicture ? std::optional(Pictures{held}) : std::nullopt);
      pictures->setSources(c.sources);
      component = pictures;
    } else {
      auto single = ImagePickerComponent::make("Photo", c.holdsPicture ? std::optional(held) : std::nullopt, {});
      single->setSources(c.sources);
      component = single;
    }
    show(component);
    tapRow();
    if (c.titles.empty()) {
      auto* picker = dynamic_cast<ImagePickerViewController*>(presented());
      ASSERT_NE(picker, nullptr);
      // When the picker opens directly, it uses the first source and carries the single component.
      EXPECT_EQ(picker->sourceType(), c.sources.front());
      EXPECT_EQ(picker->component(), component);
    } else {
      auto* sheet = dynamic_cast<platform::AlertController*>(presented());
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->alertTitle(), c.list ? "Photos" : "Photo");
      EXPECT_EQ(sheet->message(), "FORM_PICTURE_SELECT_SOURCE");
      EXPECT_EQ(actionTitles(), c.titles);
      // The sheet's popover is anchored to the form's table view.
      EXPECT_EQ(sheet->popoverPresentationController().sourceView.lock(), screen->formViewController()->tableView());
    }
    presented()->dismiss(false);
    fixture.settle();
  }
}

// A held picture hides the add button; the two sources make the row open a sheet rather than the
// picker.
TEST_F(PictureTest, SheetChoicesOpenTheSourceOrDelete) {
  auto single = ImagePickerComponent::make("Photo", solidPicture(2, 2, 4), [](ImagePickerComponent& c) {
                  c.setSources({Source::photoLibrary, Source::camera});
                })->onChange([this](ImagePickerComponent&) { ++changes; });
  show(single);
  auto cell = cellOf<ImagePickerCell>(single);
  EXPECT_TRUE(cell->addButton()->isHidden());
  tapRow();
  ASSERT_TRUE(fixture.driver().tap("FORM_PICTURE_SELECT_CAMERA"));
  auto* picker = dynamic_cast<ImagePickerViewController*>(presented());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->sourceType(), Source::camera);
  // Cancelling the picker closes it without touching the value, so onChange does not fire.
  ASSERT_TRUE(fixture.driver().pick("cancel"));
  EXPECT_EQ(presented(), nullptr);
  EXPECT_EQ(changes, 0) << "cancelling changes nothing";

  tapRow();
  // Delete clears the value, fires onChange once, empties the image view and shows the add button
  // again.
  ASSERT_TRUE(fixture.driver().tap("FORM_PICTURE_SELECT_DELETE"));
  EXPECT_EQ(single->value(), std::nullopt);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(cell->componentImageView()->image(), std::nullopt);
  EXPECT_FALSE(cell->addButton()->isHidden());
}

TEST_F(PictureTest, AnUnavailableSourceShowsTheErrorAndChangesNothing) {
  // The camera is made unavailable for the whole test; the fixture's destructor makes it available
  // again.
  platform::ImagePickerController::setSourceTypeAvailable(Source::camera, false);
  for (const bool isList : {false, true}) {
    std::shared_ptr<Component> component;
    if (isList) component = list(std::nullopt, 0);
    else component = ImagePickerComponent::make("Photo");
    // Only one of these two casts succeeds, so each component type gets the camera as its only
    // source.
    if (auto single = std::dynamic_pointer_cast<ImagePickerComponent>(component)) single->setSources({Source::camera});
    if (auto pictures = std::dynamic_pointer_cast<MultipleImagePickerComponent>(component)) pictures->setSources({Source::camera});
    show(component);
    changes = 0;
    tapRow();
    // Instead of a picker, an alert-style error with a single OK action appears, and OK closes it
    // without firing onChange.
    auto* alert = dynamic_cast<platform::AlertController*>(presented());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->preferredStyle(), platform::AlertControllerStyle::alert);
    EXPECT_EQ(alert->alertTitle(), "Error");
    EXPECT_EQ(alert->message(), "FORM_PICTURE_SELECT_ERROR_UNAVAILABLE");
    EXPECT_EQ(actionTitles(), std::vector<std::string>{"OK"});
    ASSERT_TRUE(fixture.driver().tap("OK"));
    EXPECT_EQ(presented(), nullptr);
    EXPECT_EQ(changes, 0);
  }
}

TEST_F(PictureTest, APickOfNoneClearsOnePictureAndAddsNothingToAList) {
  // The picture component is given no sources; openPicker below opens a picker directly for a
  // source, without going through the sheet.
  auto single = ImagePickerComponent::make("Photo", solidPicture(2, 2, 4), [](ImagePickerComponent& c) { c.setSources({}); });
  auto pictures = list(Pictures{solidPicture(2, 2, 5)});
  auto form = Form::make("F");
  form << (Section::make("S") << single << pictures);
  screen = fixture.showForm(form);
  cellOf<ImagePickerCell>(single)->openPicker(Source::photoLibrary);
  ASSERT_TRUE(pickNothing());
  // A pick that returns no picture clears the single picture and shows its add button again.
  EXPECT_EQ(single->value(), std::nullopt);
  EXPECT_FALSE(cellOf<ImagePickerCell>(single)->addButton()->isHidden());
  EXPECT_EQ(presented(), nullptr);

  // Only the list has an onChange here, so this counter tracks the list alone.
  changes = 0;
  cellOf<MultipleImagePickerCell>(pictures)->openPicker(Source::photoLibrary);
  ASSERT_TRUE(pickNothing());
  // For the list, the same empty pick adds nothing and fires no change.
  EXPECT_EQ(pictures->value()->size(), 1u);
  EXPECT_EQ(changes, 0);
}

TEST_F(PictureTest, AReadOnlyListPreviewsButNeitherAddsNorDeletes) {
  const auto a = solidPicture(2, 2, 1), b = solidPicture(2, 2, 2);
  auto component = list(Pictures{a, b});
  show(component, DisplayMode::preview);
  auto cell = cellOf<MultipleImagePickerCell>(component);
  // In preview mode there is no add item, and neither picture item shows a delete button.
  EXPECT_EQ(items(*cell), (std::vector<Item>{{false, false}, {false, false}}));
  tapRow();
  EXPECT_EQ(presented(), nullptr);
  // With no add item, item 1 is the second picture, so the preview must show b.
  ASSERT_TRUE(cell->collectionView()->tapItem({0, 1}));
  fixture.settle();
  auto* preview = dynamic_cast<ImagePreviewViewController*>(presented());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->imageView()->image(), b);
  // A corner radius of half the height makes the close button round.
  EXPECT_EQ(preview->closeButton()->layer().cornerRadius, preview->closeButton()->frame().height() / 2);
  ASSERT_TRUE(preview->closeButton()->tap());
  fixture.settle();
  EXPECT_EQ(presented(), nullptr);
}

TEST_F(PictureTest, APictureHeldBeforeSetUpIsShown) {
  const auto held = solidPicture(2, 2, 7);
  auto single = ImagePickerComponent::make("Photo", held, {});
  show(single);
  auto cell = cellOf<ImagePickerCell>(single);
  EXPECT_EQ(cell->componentImageView()->image(), held);
  EXPECT_TRUE(cell->addButton()->isHidden());
  // The add button keeps its shadow offset of {0, 2} even while a held picture hides it.
  EXPECT_EQ(cell->addButton()->layer().shadowOffset, (platform::Size{0, 2}));
}

}  // namespace tindra_picture_tests
