/*
 * Holds the paged thing list, its row cell and the `thinglists` helpers that the list's methods
 * rely on. `loadView` registers the row cell and adds a close item. `viewDidLoad` adds the
 * workspace filter to the defaults before the base setup runs, and drops the close item when the
 * list is not the root of its navigation stack. `fetch` turns a page, the filters and the sorts
 * into a ThingAPI query for `thingService`. Selecting a row pushes the thing screen. The action
 * button offers to create a thing from a shape by pushing the shapes list. Both pushes hand on
 * `pairingVxcode` and `delegate`.
 */
#include "modules/thing/ThingsTableViewController.h"

#include <utility>

#include "Components/Features/Feature.h"
#include "Components/Features/FeatureConfig.h"
#include "ThingViewController.h"
#include "modules/common/ActionButton.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/document/controller/ImagePreviewViewController.h"
#include "modules/thing/ThingRowCells.h"
#include "modules/thing/ThingShapesTableViewController.h"
#include "modules/thing/ThingsFilterViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "services/api/ThingAPI.h"
#include "services/common/Plexa.h"
#include "services/common/ServerError.h"
#include "services/common/User.h"
#include "services/common/Workspace.h"
#include "services/thing/Thing.h"
#include "services/thing/ThingService.h"

namespace halvane {

namespace {

}  // namespace

namespace thinglists {

// The item has an image but no title. Its action calls `close`, which the item owns.
void addCloseItem(platform::ViewController& list, std::function<void()> close) {
  auto item = std::make_shared<platform::BarButtonItem>(std::string(), platform::BarButtonItemStyle::plain,
                                                        [close = std::move(close)](platform::BarButtonItem&) { close(); });
  item->setImageName("icon_close");
  item->setAccessibilityIdentifier("closeButton");
  list.navigationItem().setLeftBarButtonItem(std::move(item));
}

// The item is removed only when the list sits below another screen in the stack, where the back
// button takes its place. With no navigation controller or an empty stack, it stays.
void dropCloseItemWhenPushed(platform::ViewController& list) {
  auto* navigation = list.navigationController();
  if (navigation && !navigation->viewControllers().empty() && navigation->viewControllers().front().get() != &list)
    list.navigationItem().setLeftBarButtonItem(nullptr);
}

// The factory prefers the storyboard's prototype cell under `identifier`. It falls back to `make`
// when the storyboard is gone or the prototype is not a TableViewCell. The storyboard is held
// weakly, so the registration does not keep it alive.
void registerRowCell(platform::TableView& table, const std::shared_ptr<platform::Storyboard>& storyboard, const char* identifier,
                     std::function<std::shared_ptr<platform::TableViewCell>()> make) {
  std::weak_ptr<platform::Storyboard> weakBoard = storyboard;
  std::string name = identifier;
  table.register_(
      [weakBoard, name, make = std::move(make)]() -> std::shared_ptr<platform::TableViewCell> {
        if (auto board = weakBoard.lock())
          if (auto cell = std::dynamic_pointer_cast<platform::TableViewCell>(board->instantiatePrototypeCell(name))) return cell;
        return make();
      },
      identifier);
}

// Nothing happens when the image view is gone or shows no image; otherwise the image is presented
// animated.
void previewRowImage(platform::ViewController& list, const ThingTableViewCell& cell) {
  auto view = cell.thingImageView.lock();
  if (!view || !view->image()) return;
  list.present(std::make_shared<ImagePreviewViewController>(view->image()), true);
}

std::string sortTitle() { return localized("THINGS_SORT"); }

std::shared_ptr<platform::TableViewCell> row(platform::ViewController& list, platform::TableView& table, const char* identifier,
                                             const std::shared_ptr<plexa::Thing>& shown, platform::IndexPath at) {
  // When the dequeued cell is not a ThingTableViewCell, a blank plain cell is returned, with no
  // tap handler or accessory.
  auto cell = std::dynamic_pointer_cast<ThingTableViewCell>(table.dequeueReusableCell(identifier, at));
  if (!cell) return std::make_shared<platform::TableViewCell>();
  cell->configure(shown);
  cell->thing = shown;
  std::weak_ptr<platform::ViewController> weak = list.shared_from_this();
  // The image tap reaches the list through a weak reference, so a reused cell cannot keep a closed
  // list alive.
  cell->onImageClicked = [weak](ThingTableViewCell& tapped) {
    if (auto screen = weak.lock()) previewRowImage(*screen, tapped);
  };
  cell->setAccessoryType(platform::TableViewCellAccessoryType::disclosureIndicator);
  return cell;
}

}  // namespace thinglists

ThingTableViewCell::ThingTableViewCell(std::string reuseIdentifier) : platform::TableViewCell(std::move(reuseIdentifier)) {
  // Fixed layout: a 56×56 picture at (16, 8), the name at x 84, y 10, and the second line below it
  // at y 38.
  auto image = std::make_shared<platform::ImageView>(platform::Rect(16, 8, 56, 56));
  image->setAccessibilityIdentifier("thingImageView");
  // User interaction is enabled so that the tap recognizer added below receives touches on the
  // picture.
  image->setUserInteractionEnabled(true);
  contentView().addSubview(image);
  auto name = std::make_shared<platform::Label>(platform::Rect(84, 10, 220, 24));
  name->setAccessibilityIdentifier("thingNameLabel");
  contentView().addSubview(name);
  auto second = std::make_shared<platform::Label>(platform::Rect(84, 38, 220, 20));
  second->setAccessibilityIdentifier("uniqueIdLabel");
  contentView().addSubview(second);
  thingImageView = image;
  thingNameLabel = name;
  uniqueIdLabel = second;
  setBackgroundColor(platform::SystemColors::background());
  // The tap forwards to `thingImageDidTouch`, which calls `onImageClicked` only when it is set.
  tapGesture = std::make_shared<platform::TapGestureRecognizer>([this](platform::GestureRecognizer&) { thingImageDidTouch(); });
  image->addGestureRecognizer(tapGesture);
}

void ThingTableViewCell::thingImageDidTouch() {
  if (onImageClicked) onImageClicked(*this);
}

// The unique id's value, or nothing. `ThingShapeTableViewCell` overrides this to show a different
// second line.
std::optional<std::string> ThingTableViewCell::secondLine(const plexa::Thing& shown) const {
  return shown.uniqueId() ? std::optional(shown.uniqueId()->value()) : std::nullopt;
}

void ThingTableViewCell::configure(const std::shared_ptr<plexa::Thing>& shown) {
  // A null thing leaves the cell exactly as it was, including any text from an earlier reuse.
  if (!shown) return;
  if (auto label = thingNameLabel.lock()) label->setText(shown->name().value());
  // An empty string replaces a missing second line, so a reused cell does not keep the previous
  // row's text.
  if (auto label = uniqueIdLabel.lock()) label->setText(secondLine(*shown).value_or(std::string()));
  auto image = thingImageView.lock();
  if (!image) return;
  // A thing with an image URL loads its picture; otherwise the cell shows the placeholder image.
  if (const auto address = shown->imageURL()) {
    loadThingPicture(*image, address->absoluteString(), false);
  } else {
    image->setImageNamed(thingPlaceholderImage);
  }
}

ThingsTableViewController::ThingsTableViewController() { setTitle(localized("THINGS_TITLE")); }

void ThingsTableViewController::closeButtonDidTouch() { dismiss(true); }

void ThingsTableViewController::loadView() {
  FiltrablePaginedTableViewController::loadView();
  // Registered after the base `loadView`, which must have created the table by then.
  if (auto table = tableView())
    thinglists::registerRowCell(*table, storyboard(), ThingTableViewCell::reuseIdentifier, [] { return std::make_shared<ThingTableViewCell>(); });
  std::weak_ptr<ThingsTableViewController> weak = std::static_pointer_cast<ThingsTableViewController>(shared_from_this());
  thinglists::addCloseItem(*this, [weak] {
    if (auto list = weak.lock()) list->closeButtonDidTouch();
  });
}

void ThingsTableViewController::viewDidLoad() {
  // The workspace filter joins the defaults before the base `viewDidLoad` runs.
  if (workspace) {
    auto filters = defaultFilters();
    filters.push_back(plexa::ThingFilter({.workspace = *workspace}));
    setDefaultFilters(std::move(filters));
  }
  FiltrablePaginedTableViewController::viewDidLoad();
  thinglists::dropCloseItemWhenPushed(*this);
}

std::shared_ptr<plexa::Cancellable> ThingsTableViewController::fetch(plexa::Page page, const plexa::ThingFilter& filters,
                                                                     const std::vector<plexa::ThingSort>& sorts, FetchCompletion completion) {
  // Without `thingService`, nothing is fetched, no cancellable is returned and `completion` is not
  // called.
  if (!thingService) return nullptr;
  std::vector<plexa::ThingAPI::ThingSort> querySorts;
  // Each sort is converted to its query form, keeping its order.
  for (const auto& sort : sorts) querySorts.push_back(sort.querySort());
  const plexa::ThingAPI::ThingQuery query(plexa::ThingAPI::Pagination(page.start(), page.count()), filters.queryFilter(), std::move(querySorts));
  // `pageCompletion` wraps the completion with a weak reference to the list and the server error
  // texts.
  return thingService->getThings(query, tenant, pagined::pageCompletion(weak_from_this(), std::move(completion), serverErrorTexts()));
}

std::shared_ptr<FilterViewController<plexa::ThingFilter>> ThingsTableViewController::filterViewController() {
  return std::make_shared<ThingsFilterViewController>();
}

std::shared_ptr<SortViewController<plexa::ThingSort>> ThingsTableViewController::sortViewController() {
  return std::make_shared<SortViewController<plexa::ThingSort>>(thinglists::sortTitle(), std::nullopt,
                                                                 platform::AlertControllerStyle::actionSheet);
}

// Requires a workspace, a signed-in user with a workspace list, and the right to manage both
// things and thing shapes in that workspace.
bool ThingsTableViewController::isActionButtonEnabled() const {
  if (!workspace) return false;
  const auto user = plexa::User::current();
  if (!user || !user->workspaces()) return false;
  return plexa::canManageThing(*user->workspaces(), *workspace) && plexa::canManageThingShape(*user->workspaces(), *workspace);
}

void ThingsTableViewController::actionButtonDidTouch(ActionButton& sender) {
  auto sheet = std::make_shared<platform::AlertController>(localized("THINGS_ADD_TITLE"), std::nullopt,
                                                           platform::AlertControllerStyle::actionSheet);
  // The sheet is anchored to the touched button, with its frame as the popover's source.
  sheet->popoverPresentationController().sourceView = std::static_pointer_cast<platform::View>(sender.shared_from_this());
  sheet->popoverPresentationController().sourceRect = sender.frame();
  std::weak_ptr<ThingsTableViewController> weak = std::static_pointer_cast<ThingsTableViewController>(shared_from_this());
  sheet->addAction(std::make_shared<platform::AlertAction>(
      localized("THINGS_ADD_FROM_SHAPE"), platform::AlertActionStyle::default_, [weak](platform::AlertAction&) {
        auto list = weak.lock();
        auto* navigation = list ? list->navigationController() : nullptr;
        if (!navigation) return;
        Feature::ThingShapes shapes;
        // A list without a workspace opens the shapes list with an empty workspace.
        shapes.workspace = list->workspace.value_or(std::string());
        // `pairingVxcode` and `delegate` are handed on only when the pushed screen is a
        // ThingShapesTableViewController.
        if (auto pushed = std::dynamic_pointer_cast<ThingShapesTableViewController>(pushFeature(*navigation, shapes, true))) {
          pushed->pairingVxcode = list->pairingVxcode;
          pushed->delegate = list->delegate;
        }
      }));
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  present(sheet, true);
}

// Every row uses the same cell identifier.
std::string ThingsTableViewController::cellIdentifier(platform::IndexPath) { return ThingTableViewCell::reuseIdentifier; }

std::shared_ptr<platform::TableViewCell> ThingsTableViewController::tableView(platform::TableView& table, const std::shared_ptr<plexa::Thing>& shown,
                                                                               platform::IndexPath at) {
  return thinglists::row(*this, table, ThingTableViewCell::reuseIdentifier, shown, at);
}

void ThingsTableViewController::didSelect(const std::shared_ptr<plexa::Thing>& selected, platform::IndexPath) {
  auto* navigation = navigationController();
  // Nothing happens without a navigation controller or a selected thing.
  if (!navigation || !selected) return;
  const auto user = plexa::User::current();
  Feature::Thing feature;
  feature.id = selected->id();
  // The tenant is the signed-in user's tenant, or the default tenant when nobody is signed in.
  feature.tenant = user ? user->tenant() : plexa::Plexa::defaultTenant();
  if (auto screen = std::dynamic_pointer_cast<ThingViewController>(pushFeature(*navigation, feature, true))) {
    screen->pairingVxcode = pairingVxcode;
    screen->delegate = delegate;
  }
}

}  // namespace halvane
