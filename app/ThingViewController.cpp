/*
 * Shows one thing as a grouped table and lets the user edit, delete, explore and picture its
 * attributes. The thing is either given before the view loads or fetched through thingService by
 * thingId and tenant; each successful load rebuilds thingTable, the model that every table
 * callback reads its sections and rows from, and then reloads the table. Attribute edits and
 * removals change the local thing first, rebuild the table and set thingUpdated, which close
 * passes on to the delegate. Callbacks from the service, bar items, alerts and notifications hold
 * only a weak pointer to the screen and do nothing once it is gone.
 */
#include "ThingViewController.h"

#include <utility>

#include "Components/Features/Feature.h"
#include "Components/Features/FeatureConfig.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "modules/common/RegisterCell.h"
#include "modules/common/SnackBarView.h"
#include "modules/document/controller/ImagePreviewViewController.h"
#include "modules/thing/DeleteAttributeAlert.h"
#include "modules/thing/ThingRowCells.h"
#include "modules/thing/ThingsTableViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Storyboard.h"
#include "services/auth/AuthService.h"
#include "services/common/Plexa.h"
#include "services/common/ServerError.h"
#include "services/common/StoreError.h"
#include "services/thing/Thing.h"
#include "services/thing/ThingFilter.h"
#include "services/thing/ThingService.h"

namespace halvane {

namespace {

using Mode = EditAttributeViewController::Mode;
using Kind = EditAttributeViewController::Attribute;

// The attribute a value or attribute cell holds, if any.
std::optional<ThingTable::Attribute> cellAttribute(const std::shared_ptr<platform::TableViewCell>& cell) {
  // Attribute cells are tried before value cells; a matching cell that holds no attribute still
  // gives none.
  if (auto attributeCell = std::dynamic_pointer_cast<AttributeTableViewCell>(cell)) return attributeCell->attribute;
  if (auto valueCell = std::dynamic_pointer_cast<ValueTableViewCell>(cell)) return valueCell->attribute;
  return std::nullopt;
}

bool showsImage(const platform::ImageView& view) { return view.image().has_value(); }

}  // namespace

// The placeholder layout shown while loading: section 0 looks like the image row, section 1 like
// value rows, and every later section like attribute rows.
std::string ThingViewController::SkeletonSource::cellIdentifierForRowAt(platform::TableView&, platform::IndexPath indexPath) {
  switch (indexPath.section) {
    case 0: return ImageTableViewCell::reuseIdentifier;
    case 1: return ValueTableViewCell::reuseIdentifier;
    default: return AttributeTableViewCell::reuseIdentifier;
  }
}

// The service is taken from the shared Plexa services at construction; the refresh control is made
// once here and attached to the table in viewDidLoad.
ThingViewController::ThingViewController()
    : thingService(plexa::Plexa::thingService()), refreshControl(std::make_shared<platform::RefreshControl>()) {}

// Removes the sign-in observer added in viewDidLoad, if it was ever added.
ThingViewController::~ThingViewController() {
  if (loggedInObservation_) platform::NotificationCenter::defaultCenter().removeObserver(*loggedInObservation_);
}

// Valid only while a shared_ptr owns this screen, as shared_from_this requires; the data source,
// delegate, button and picker registrations all pass this pointer.
std::shared_ptr<ThingViewController> ThingViewController::self() {
  return std::static_pointer_cast<ThingViewController>(shared_from_this());
}

// Builds the table in code at the view's bounds and registers the four cell kinds from the
// screen's storyboard before any row is asked for. The close item gets its action later, in
// viewDidLoad.
void ThingViewController::loadView() {
  BaseViewController::loadView();
  auto table = std::make_shared<platform::TableView>(view()->bounds(), platform::TableViewStyle::grouped);
  table->setAccessibilityIdentifier("tableView");
  view()->addSubview(table);
  tableView = table;
  auto board = storyboard();
  registerCell<ImageTableViewCell>(*table, board);
  registerCell<ValueTableViewCell>(*table, board);
  registerCell<AttributeTableViewCell>(*table, board);
  registerCell<ButtonTableViewCell>(*table, board);
  auto closeItem = std::make_shared<platform::BarButtonItem>(std::string());
  closeItem->setImageName("icon_close");
  closeItem->setAccessibilityIdentifier("closeButton");
  navigationItem().setLeftBarButtonItem(closeItem);
  closeBarButtonItem = closeItem;
}

void ThingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // Every action below captures this weak pointer, so the bar items, the refresh control and the
  // observer do not keep the screen alive.
  auto weak = weakSelf();
  if (auto closeItem = closeBarButtonItem.lock())
    closeItem->setAction([weak](platform::BarButtonItem&) {
      if (auto screen = weak.lock()) screen->closeButtonDidTouch();
    });
  // The Edit and Done items are made here, but only reloadTable and the edit toggles put them in
  // the bar.
  editBarButtonItem = std::make_shared<platform::BarButtonItem>(localized("COMMON_DIALOG_EDIT_BUTTON"),
                                                                platform::BarButtonItemStyle::plain, [weak](platform::BarButtonItem&) {
                                                                  if (auto screen = weak.lock()) screen->editButtonDidTouch();
                                                                });
  editBarButtonItem->setAccessibilityIdentifier("editButton");
  doneBarButtonItem = std::make_shared<platform::BarButtonItem>(localized("COMMON_DIALOG_DONE_BUTTON"),
                                                                platform::BarButtonItemStyle::done, [weak](platform::BarButtonItem&) {
                                                                  if (auto screen = weak.lock()) screen->doneButtonDidTouch();
                                                                });
  doneBarButtonItem->setAccessibilityIdentifier("doneButton");
  // Without a table, the refresh control, data source, delegate and skeleton source are simply not
  // wired.
  auto table = tableView.lock();
  if (table) {
    table->setRefreshControl(refreshControl);
    refreshControl->setTintColor(platform::Color::white(1, 1));
    refreshControl->addTarget(this, "refreshControlValueDidChanged", platform::ControlEvent::valueChanged,
                              [weak](platform::Control&) {
                                if (auto screen = weak.lock()) screen->refreshControlValueDidChanged();
                              });
    // The screen is its own data source and delegate; the skeleton has a separate source, so
    // placeholders need no thing.
    table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self()));
    table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
    table->setSkeletonDataSource(skeletonSource_);
  }
  // A thing handed in before load is shown at once; otherwise it is fetched by id behind the
  // skeleton.
  if (thing) {
    reloadTable();
  } else {
    fetchThing();
  }
  makePairingSnackBar();
  // A sign-in may change what the user sees of the thing. The screen is
  // touched on the main queue only, whatever thread posts the notice.
  loggedInObservation_ = platform::NotificationCenter::defaultCenter().addObserver(
      plexa::Notifications::userLoggedIn, nullptr, platform::DispatchQueue::main(), [weak](const platform::Notification&) {
        auto screen = weak.lock();
        if (!screen) return;
        screen->showSkeleton();
        screen->loadThing([](ThingViewController& loaded) { loaded.hideSkeleton(); });
      });
}

// The bar that confirms the pairing of `pairingVxcode`, built once, not
// shown yet. An opener that pushes the screen may give the code after the
// view has loaded: the bar is then built when the screen appears.
void ThingViewController::makePairingSnackBar() {
  // Called from both viewDidLoad and viewDidAppear; this check makes any later call a no-op once
  // the bar exists, and without a pairing code nothing is built.
  if (!pairingVxcode || pairingSnackBar) return;
  const std::string code = *pairingVxcode;
  auto weak = weakSelf();
  // The code is copied into the action, so a later change of pairingVxcode does not change which
  // code the bar pairs.
  pairingSnackBar = SnackBarView::make(view(), localized("THING_CONFIRM_PAIRING_MESSAGE"),
                                       SnackBarView::ActionTitle::action(localized("THING_CONFIRM_PAIRING_BUTTON")),
                                       [weak, code](SnackBarView&) {
                                         if (auto screen = weak.lock()) screen->pairThing(code);
                                       });
}

void ThingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  auto* navigation = navigationController();
  // Pushed as the second or later screen of a stack, the screen drops its close item from the left
  // of the bar.
  if (navigation && navigation->viewControllers().size() >= 2) navigationItem().setLeftBarButtonItem(nullptr);
}

void ThingViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  makePairingSnackBar();
  if (!pairingSnackBar) return;
  pairingSnackBar->show();
  // The bottom inset is the bar's height plus 10, so the last rows can scroll clear of the bar; a
  // bar 48 high gives an inset of 58.
  if (auto table = tableView.lock()) table->setContentInset({0, 0, pairingSnackBar->frame().size.height + 10, 0});
}

void ThingViewController::showSkeleton() {
  if (auto table = tableView.lock()) table->showAnimatedSkeleton();
}

void ThingViewController::hideSkeleton() {
  if (auto table = tableView.lock()) table->hideSkeleton(true);
}

void ThingViewController::reloadTableView() {
  if (auto table = tableView.lock()) table->reloadData();
}

// Does nothing without a service or a thingId. The reply reaches thingLoaded only if the screen
// still exists.
void ThingViewController::loadThing(std::function<void(ThingViewController&)> succeeded) {
  if (!thingService || !thingId) return;
  auto weak = weakSelf();
  thingService->getThing(*thingId, tenant,
                         [weak, succeeded = std::move(succeeded)](std::expected<std::shared_ptr<plexa::Thing>, plexa::ServerError> result) {
                           if (auto screen = weak.lock()) screen->thingLoaded(std::move(result), succeeded);
                         });
}

void ThingViewController::thingLoaded(std::expected<std::shared_ptr<plexa::Thing>, plexa::ServerError> result,
                                      const std::function<void(ThingViewController&)>& succeeded) {
  // A success holding a null thing is treated as an emptyResponse server error. Any error shows an
  // alert whose action dismisses the screen, and `succeeded` is not called.
  if (!result || !*result) {
    const plexa::ServerError error = result ? plexa::ServerError(plexa::ServerError::ServerErrorStatus::emptyResponse) : result.error();
    auto weak = weakSelf();
    showErrorAlert(*this, error, serverErrorTexts(), [weak](platform::AlertAction&) {
      if (auto screen = weak.lock()) screen->dismiss(true);
    });
    return;
  }
  // Order: the model is rebuilt, then `succeeded` runs (hiding the skeleton or ending the
  // refresh), then the table reloads from the new model.
  thing = std::move(*result);
  reloadTable();
  if (succeeded) succeeded(*this);
  reloadTableView();
}

// Two ways to load: fetchThing covers the table with the skeleton and refreshThing shows the
// pull-to-refresh spinner; each one undoes its own indicator on success.
void ThingViewController::fetchThing() {
  showSkeleton();
  loadThing([](ThingViewController& screen) { screen.hideSkeleton(); });
}

void ThingViewController::refreshThing() {
  refreshControl->beginRefreshing();
  loadThing([](ThingViewController& screen) { screen.refreshControl->endRefreshing(); });
}

void ThingViewController::refreshControlValueDidChanged() { refreshThing(); }

// Builds thingTable from the thing and the screen's display settings; an unset `editable` counts
// as false and unset navigable attributes as none. The right bar item follows the table's editing
// state: Done while editing, Edit otherwise, and none when the model cannot be edited.
void ThingViewController::reloadTable() {
  if (!thing) return;
  thingTable = std::make_shared<ThingTable>(thing, modules, attributesDisplayed, attributesHidden, editable.value_or(false),
                                            attributesNavigable.value_or(std::vector<std::string>{}));
  setTitle(thing->name().value());
  if (thingTable->canEdit()) {
    auto table = tableView.lock();
    navigationItem().setRightBarButtonItem(table && table->isEditing() ? doneBarButtonItem : editBarButtonItem);
  } else {
    navigationItem().setRightBarButtonItem(nullptr);
  }
}

// Edit and Done replace each other in the right bar item as the table's editing mode is switched,
// animated.
void ThingViewController::editButtonDidTouch() {
  if (auto table = tableView.lock()) table->setEditing(true, true);
  navigationItem().setRightBarButtonItem(doneBarButtonItem);
}

void ThingViewController::doneButtonDidTouch() {
  if (auto table = tableView.lock()) table->setEditing(false, true);
  navigationItem().setRightBarButtonItem(editBarButtonItem);
}

void ThingViewController::closeButtonDidTouch() { close(); }

// The delegate hears of the thing only when something on this screen changed it; false is passed
// as the last argument here and in pairThing.
void ThingViewController::close() {
  if (thing && thingUpdated)
    if (auto receiver = delegate.lock()) receiver->thingViewController(*this, thing, false);
  dismiss(true);
}

// Every table callback answers from thingTable. Before the first load there are no sections, and a
// section out of range gives no rows and no title.
int ThingViewController::numberOfSections(platform::TableView&) {
  return thingTable ? static_cast<int>(thingTable->sections.size()) : 0;
}

int ThingViewController::numberOfRowsInSection(platform::TableView&, int section) {
  if (!thingTable || section < 0 || section >= static_cast<int>(thingTable->sections.size())) return 0;
  return static_cast<int>(thingTable->sections[section].rows.size());
}

std::optional<std::string> ThingViewController::titleForHeaderInSection(platform::TableView&, int section) {
  if (!thingTable || section < 0 || section >= static_cast<int>(thingTable->sections.size())) return std::nullopt;
  return thingTable->sections[section].title;
}

namespace {

// Gives null when there is no model or the index path lies outside it, so callers need no range
// checks of their own.
std::shared_ptr<ThingTable::Row> tableRow(const std::shared_ptr<ThingTable>& table, platform::IndexPath indexPath) {
  if (!table || indexPath.section < 0 || indexPath.section >= static_cast<int>(table->sections.size())) return nullptr;
  const auto& rows = table->sections[indexPath.section].rows;
  return indexPath.row >= 0 && indexPath.row < static_cast<int>(rows.size()) ? rows[indexPath.row] : nullptr;
}

}  // namespace

// The row's display kind picks the cell type. A dequeued cell of the wrong type, or a row of the
// wrong subclass, falls through to a blank cell. Navigable value and attribute rows get a
// disclosure indicator; image and button cells get no accessory.
std::shared_ptr<platform::TableViewCell> ThingViewController::cellForRowAt(platform::TableView& table, platform::IndexPath indexPath) {
  const auto row = tableRow(thingTable, indexPath);
  if (!row) return std::make_shared<platform::TableViewCell>();
  const auto accessory = row->navigable ? platform::TableViewCellAccessoryType::disclosureIndicator : platform::TableViewCellAccessoryType::none;
  switch (row->display) {
    case ThingTable::Display::image: {
      auto cell = std::dynamic_pointer_cast<ImageTableViewCell>(table.dequeueReusableCell(ImageTableViewCell::reuseIdentifier, indexPath));
      // The image cell is configured with the whole thing and the tenant, not just the row;
      // without a thing it is returned unconfigured.
      if (cell && thing) cell->configure(row, *thing, tenant);
      if (cell) return cell;
      break;
    }
    case ThingTable::Display::valueOnly: {
      auto cell = std::dynamic_pointer_cast<ValueTableViewCell>(table.dequeueReusableCell(ValueTableViewCell::reuseIdentifier, indexPath));
      if (!cell) break;
      cell->configure(row);
      cell->setAccessoryType(accessory);
      return cell;
    }
    case ThingTable::Display::attribute: {
      auto cell =
          std::dynamic_pointer_cast<AttributeTableViewCell>(table.dequeueReusableCell(AttributeTableViewCell::reuseIdentifier, indexPath));
      const auto* attributeRow = dynamic_cast<const ThingTable::AttributeRow*>(row.get());
      if (!cell || !attributeRow) break;
      cell->configure(attributeRow->attribute);
      cell->setAccessoryType(accessory);
      return cell;
    }
    case ThingTable::Display::button: {
      auto cell = std::dynamic_pointer_cast<ButtonTableViewCell>(table.dequeueReusableCell(ButtonTableViewCell::reuseIdentifier, indexPath));
      const auto* buttonRow = dynamic_cast<const ThingTable::ButtonRow*>(row.get());
      if (!cell || !buttonRow) break;
      cell->configure(buttonRow->title, buttonRow->type);
      // The button cell reports its touches back to this screen through
      // buttonTableViewCellDidTouch.
      cell->delegate = std::static_pointer_cast<ButtonTableViewCellDelegate>(self());
      return cell;
    }
  }
  return std::make_shared<platform::TableViewCell>();
}

// A row offers edit actions when it can be edited, deleted or explored.
bool ThingViewController::canEditRowAt(platform::TableView&, platform::IndexPath indexPath) {
  const auto row = tableRow(thingTable, indexPath);
  return row && (row->editable || row->deletable || row->navigable);
}

// Handles a tap and also the Edit row action. It deselects at once, then branches on the cell
// kind. An image cell does nothing unless it shows a picture; it then opens the attribute menu
// while editing, or a full preview otherwise. Attribute and value cells open the menu while
// editing, or explore a navigable attribute otherwise. An add button opens the editor in create
// mode.
void ThingViewController::didSelectRowAt(platform::TableView& table, platform::IndexPath indexPath) {
  table.deselectRow(indexPath, true);
  if (!thingTable) return;
  const auto row = tableRow(thingTable, indexPath);
  const auto cell = table.cellForRow(indexPath);
  if (auto imageCell = std::dynamic_pointer_cast<ImageTableViewCell>(cell)) {
    auto imageView = imageCell->thingImageView.lock();
    if (!imageView || !showsImage(*imageView)) return;
    if (table.isEditing()) {
      showAttributeMenu(row);
    } else {
      present(std::make_shared<ImagePreviewViewController>(imageView->image()), true);
    }
  } else if (std::dynamic_pointer_cast<AttributeTableViewCell>(cell) || std::dynamic_pointer_cast<ValueTableViewCell>(cell)) {
    if (table.isEditing()) {
      showAttributeMenu(row);
    } else if (const auto attribute = cellAttribute(cell); attribute && row && row->navigable) {
      exploreAttribute(*attribute);
    }
  } else if (auto buttonCell = std::dynamic_pointer_cast<ButtonTableViewCell>(cell)) {
    if (buttonCell->type == ButtonTableViewCell::ButtonType::add) performSegue(editAttributeSegue, Mode::create());
  }
}

// Wraps a row action so its handler runs only while the screen still exists; `key` is the
// localisation key of the action's title.
std::shared_ptr<platform::TableViewRowAction> ThingViewController::rowAction(const char* key, platform::TableViewRowAction::Style style,
                                                                             std::function<void(ThingViewController&, platform::IndexPath)> run) {
  auto weak = weakSelf();
  return std::make_shared<platform::TableViewRowAction>(style, localized(key),
                                                        [weak, run = std::move(run)](platform::TableViewRowAction&, platform::IndexPath at) {
                                                          if (auto screen = weak.lock()) run(*screen, at);
                                                        });
}

// Actions come in a fixed order, edit, explore, then delete, each only when the row allows it.
// Edit replays a tap. Explore reads the attribute from the visible cell. Delete acts only on an
// attribute cell that holds an attribute.
std::optional<std::vector<std::shared_ptr<platform::TableViewRowAction>>> ThingViewController::editActionsForRowAt(
    platform::TableView&, platform::IndexPath indexPath) {
  if (!thingTable) return std::nullopt;
  const auto row = tableRow(thingTable, indexPath);
  if (!row) return std::nullopt;
  std::vector<std::shared_ptr<platform::TableViewRowAction>> actions;
  if (row->editable)
    actions.push_back(rowAction("COMMON_DIALOG_EDIT_BUTTON", platform::TableViewRowAction::Style::normal,
                                [](ThingViewController& screen, platform::IndexPath at) {
                                  if (auto table = screen.tableView.lock()) screen.didSelectRowAt(*table, at);
                                }));
  if (row->navigable)
    actions.push_back(rowAction("COMMON_DIALOG_EXPLORE_BUTTON", platform::TableViewRowAction::Style::normal,
                                [](ThingViewController& screen, platform::IndexPath at) {
                                  auto table = screen.tableView.lock();
                                  if (!table) return;
                                  if (const auto attribute = cellAttribute(table->cellForRow(at))) screen.exploreAttribute(*attribute);
                                }));
  if (row->deletable)
    actions.push_back(rowAction("COMMON_DIALOG_DELETE_BUTTON", platform::TableViewRowAction::Style::default_,
                                [](ThingViewController& screen, platform::IndexPath at) {
                                  auto table = screen.tableView.lock();
                                  if (!table) return;
                                  auto cell = std::dynamic_pointer_cast<AttributeTableViewCell>(table->cellForRow(at));
                                  if (cell && cell->attribute) screen.confirmDeleteAttribute(*cell->attribute);
                                }));
  return actions;
}

// Works only for a thing with a workspace, and only when the user can manage that workspace's
// things or the table is editable. The row's module picks the sheet: unique id, picture and name
// each offer a value choice and, unless only values may be edited, a column choice. A picture also
// offers the photo library and, when available, the camera. Any other attribute row goes straight
// to the editor; other rows get nothing.
void ThingViewController::showAttributeMenu(const std::shared_ptr<ThingTable::Row>& row) {
  if (!thingTable || !row || !thingTable->thing->workspace()) return;
  if (!userCanManageThings(thingTable->thing->workspace()) && !thingTable->editable) return;
  const auto* attributeRow = dynamic_cast<const ThingTable::AttributeRow*>(row.get());
  // Rows that are not attribute rows pass no attribute to the editor modes built below.
  const std::optional<ThingTable::Attribute> attribute = attributeRow ? std::optional(attributeRow->attribute) : std::nullopt;
  // Copied now, so the modes built below carry the attribute list as it was when the sheet opened.
  const std::vector<ThingTable::Attribute> attributes = thingTable->attributes;
  const bool offerColumn = !thingTable->canEditValuesOnly();
  auto weak = weakSelf();
  const auto segueAction = [weak](const char* key, Mode mode) {
    return std::make_shared<platform::AlertAction>(localized(key), platform::AlertActionStyle::default_,
                                                   [weak, mode = std::move(mode)](platform::AlertAction&) {
                                                     if (auto screen = weak.lock()) screen->performSegue(editAttributeSegue, mode);
                                                   });
  };
  const auto pickerAction = [weak](const char* key, platform::ImagePickerControllerSourceType source) {
    return std::make_shared<platform::AlertAction>(localized(key), platform::AlertActionStyle::default_,
                                                   [weak, source](platform::AlertAction&) {
                                                     if (auto screen = weak.lock()) screen->presentPicker(source);
                                                   });
  };
  // The sheet exists only in the branches that show one; the two branches that return early never
  // touch it.
  std::shared_ptr<platform::AlertController> sheet;
  const auto makeSheet = [&](const char* titleKey) {
    sheet = std::make_shared<platform::AlertController>(localized(titleKey), std::nullopt, platform::AlertControllerStyle::actionSheet);
  };
  if (row->module.contains(ThingTable::Modules::uniqueId)) {
    makeSheet("THING_ATTRIBUTE_CHOOSE_UNIQUE_ID");
    if (offerColumn) sheet->addAction(segueAction("THING_ATTRIBUTE_CHOOSE_COLUMN", Mode::select(attribute, Kind::uniqueId, attributes)));
    sheet->addAction(segueAction("THING_ATTRIBUTE_CHOOSE_VALUE", Mode::edit(attribute, Kind::uniqueId)));
  } else if (row->module.contains(ThingTable::Modules::image)) {
    makeSheet("THING_ATTRIBUTE_CHOOSE_PICTURE");
    if (offerColumn) sheet->addAction(segueAction("THING_ATTRIBUTE_CHOOSE_COLUMN", Mode::select(attribute, Kind::picture, attributes)));
    sheet->addAction(segueAction("THING_ATTRIBUTE_CHOOSE_PICTURE_LINK", Mode::edit(attribute, Kind::picture)));
    sheet->addAction(pickerAction("THING_ATTRIBUTE_CHOOSE_PICTURE_GALERY", platform::ImagePickerControllerSourceType::photoLibrary));
    if (platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerControllerSourceType::camera))
      sheet->addAction(pickerAction("THING_ATTRIBUTE_CHOOSE_PICTURE_CAMERA", platform::ImagePickerControllerSourceType::camera));
  } else if (row->module.contains(ThingTable::Modules::name) && attributeRow) {
    makeSheet("THING_ATTRIBUTE_CHOOSE_NAME");
    if (offerColumn) sheet->addAction(segueAction("THING_ATTRIBUTE_CHOOSE_COLUMN", Mode::select(attribute, Kind::name, attributes)));
    sheet->addAction(segueAction("THING_ATTRIBUTE_CHOOSE_VALUE", Mode::edit(attribute, Kind::name)));
  } else if (attributeRow) {
    performSegue(editAttributeSegue, Mode::edit(attribute, Kind::other));
    return;
  } else {
    return;
  }
  // Every sheet ends with Cancel before it is presented.
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  present(sheet, true);
}

// The picker reports back to this screen through didFinishPickingMediaWithInfo or
// imagePickerControllerDidCancel.
void ThingViewController::presentPicker(platform::ImagePickerControllerSourceType source) {
  auto picker = std::make_shared<platform::ImagePickerController>();
  picker->setSourceType(source);
  picker->setDelegate(std::static_pointer_cast<platform::ImagePickerControllerDelegate>(self()));
  present(picker, true);
}

// Gives the editor its mode, which must arrive as the segue's sender, along with the current thing
// and this screen as its delegate; other segues, and senders of another type, are ignored.
void ThingViewController::prepare(platform::StoryboardSegue& segue, const std::any& sender) {
  if (segue.identifier() != editAttributeSegue) return;
  auto editor = std::dynamic_pointer_cast<EditAttributeViewController>(segue.destination());
  const auto* mode = std::any_cast<Mode>(&sender);
  if (!editor || !mode) return;
  editor->mode = *mode;
  editor->thing = thing;
  editor->delegate = std::static_pointer_cast<EditAttributeViewControllerDelegate>(self());
}

void ThingViewController::buttonTableViewCellDidTouch(ButtonTableViewCell& cell) {
  // Works like tapping the add row: it opens the editor in create mode, and any other button type
  // does nothing.
  if (cell.type == ButtonTableViewCell::ButtonType::add) performSegue(editAttributeSegue, Mode::create());
}

// The picker is dismissed in every case. A picked image is uploaded with the automatic tenant
// under a loading overlay on the navigation view. On success the thing is reloaded behind the
// skeleton and marked updated, so close reports it; on failure a store error alert is shown.
void ThingViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController&, const platform::ImagePickerInfo& info) {
  if (!info.originalImage || !thing) {
    dismiss(true);
    return;
  }
  dismiss(true);
  if (!thingService) return;
  std::shared_ptr<platform::ProgressHUD> overlay;
  if (auto* navigation = navigationController()) overlay = showLoadingHUD(*navigation->view(), true);
  auto weak = weakSelf();
  thingService->updateThingImage(thing->id(), *info.originalImage, plexa::Tenant(plexa::Tenant::Case::automatic),
                                 [weak, overlay](std::expected<void, plexa::StoreError> result) {
                                   // The overlay is hidden before the screen check, so it does not
                                   // stay up when the screen has gone.
                                   if (overlay) overlay->hide(true);
                                   auto screen = weak.lock();
                                   if (!screen) return;
                                   if (!result) return showErrorAlert(*screen, result.error(), storeErrorTexts());
                                   screen->showSkeleton();
                                   screen->loadThing([](ThingViewController& loaded) { loaded.hideSkeleton(); });
                                   screen->thingUpdated = true;
                                 });
}

// Cancelling only closes the picker; nothing is uploaded.
void ThingViewController::imagePickerControllerDidCancel(platform::ImagePickerController&) { dismiss(true); }

// Pushes onto the current stack a list of the workspace's things whose metadata has this
// attribute's key and value, titled like this screen and carrying the pairing code; the list
// inherits this screen's delegate and tenant.
void ThingViewController::exploreAttribute(const ThingTable::Attribute& attribute) {
  auto* navigation = navigationController();
  // A thing without a workspace cannot be explored: the list needs one.
  if (!navigation || !thing || !thing->workspace()) return;
  const plexa::ThingFilter::MetadataFilter metadata(attribute.key(), std::nullopt, attribute.value());
  Feature::Things things;
  things.filter = plexa::ThingFilter({.metadata = metadata});
  things.vxcode = pairingVxcode;
  things.title = title();
  things.workspace = *thing->workspace();
  auto pushed = pushFeature(*navigation, things, true);
  if (auto list = std::dynamic_pointer_cast<ThingsTableViewController>(pushed)) {
    list->delegate = delegate;
    list->tenant = tenant;
  }
}

// Asks first; the removal runs only if the alert's confirming action fires and the screen still
// exists.
void ThingViewController::confirmDeleteAttribute(const ThingTable::Attribute& attribute) {
  auto weak = weakSelf();
  present(deleteAttributeAlert(attribute.key(),
                               [weak, attribute] {
                                 if (auto screen = weak.lock()) screen->deleteAttribute(attribute);
                               }),
          true);
}

// The attribute leaves the local thing and the table at once; the server call follows, and a
// failure only shows an alert.
void ThingViewController::deleteAttribute(const ThingTable::Attribute& attribute) {
  if (!thing) return;
  didRemove(attribute.key());
  if (!thingService) return;
  auto weak = weakSelf();
  thingService->removeMetadataAttribute(thing->id(), attribute.key(), plexa::Tenant(plexa::Tenant::Case::automatic),
                                        [weak](std::expected<void, plexa::ServerError> result) {
                                          auto screen = weak.lock();
                                          if (screen && !result) showErrorAlert(*screen, result.error(), serverErrorTexts());
                                        });
}

// Applies an edit from the editor to the local thing. The attribute's localized value is written
// into the thing's attributes, and for a picture, name or unique id the matching field is set as
// well. Then the model and table are rebuilt and the thing is marked updated.
void ThingViewController::didUpdate(const ThingTable::Attribute& attribute, EditAttributeViewController::Attribute type) {
  if (!thing) return;
  // A thing without attributes gets none added; only the typed field below is set.
  if (auto attributes = thing->attributes()) {
    attributes->setLocalizedValue(attribute.key(), attribute.localizedValue());
    thing->setAttributes(std::move(attributes));
  }
  switch (type) {
    case Kind::picture: thing->setImage(attribute); break;
    case Kind::name: thing->setName(attribute); break;
    case Kind::uniqueId: thing->setUniqueId(attribute); break;
    case Kind::other: break;
  }
  reloadTable();
  reloadTableView();
  thingUpdated = true;
}

// Clears the key's value in the local attributes only; deleteAttribute makes the server call.
void ThingViewController::didRemove(const std::string& attributeKey) {
  if (!thing) return;
  if (auto attributes = thing->attributes()) {
    attributes->setValue(attributeKey, std::nullopt);
    thing->setAttributes(std::move(attributes));
  }
  reloadTable();
  reloadTableView();
  thingUpdated = true;
}

// Pairs the thing with the scanned code. On success the screen is dismissed and, once it has
// closed, the delegate receives the thing; on failure an error alert is shown and the screen
// stays.
void ThingViewController::pairThing(const std::string& vxcode) {
  if (!thing || !thingService) return;
  auto weak = weakSelf();
  // The thing is captured now, so the delegate receives this object even if `thing` is replaced
  // before the reply.
  auto paired = thing;
  thingService->pairThing(*thing, vxcode, [weak, paired](std::expected<void, plexa::ServerError> result) {
    auto screen = weak.lock();
    if (!screen) return;
    if (!result) return showErrorAlert(*screen, result.error(), serverErrorTexts());
    screen->dismiss(true, [weak, paired] {
      auto closed = weak.lock();
      if (!closed) return;
      if (auto receiver = closed->delegate.lock()) receiver->thingViewController(*closed, paired, false);
    });
  });
  // The inset left for the snack bar is cleared as soon as the request is sent, not when the reply
  // arrives.
  if (auto table = tableView.lock()) table->setContentInset({});
}

}  // namespace halvane
