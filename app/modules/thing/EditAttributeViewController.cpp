/*
 * Runs the attribute editor's table and its writes. Section 0 holds the key and value rows, the
 * list of candidates, or a single value row; section 1 holds the delete button, and only when the
 * attribute is editable. Keystrokes from the cells reach didChange, which builds the working
 * `attribute`. Save checks the key, then sends either a reserved update (unique id, name, picture)
 * or a metadata put. Each write shows an overlay and holds the screen only weakly, so an answer
 * that arrives after the screen is gone just hides the overlay. A renamed attribute is put under
 * its new key first, then the old key is removed, and then the screen pops.
 */
#include "modules/thing/EditAttributeViewController.h"

#include <utility>

#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "modules/thing/DeleteAttributeAlert.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "services/common/Plexa.h"
#include "services/common/User.h"
#include "services/common/Workspace.h"
#include "services/thing/Thing.h"
#include "services/thing/ThingService.h"

namespace halvane {

namespace {

// Maps a reserved kind to its localized title key. Other kinds give null, so viewDidLoad uses the
// attribute's own key as the title instead.
const char* kindTitleKey(EditAttributeViewController::Attribute type) {
  switch (type) {
    case EditAttributeViewController::Attribute::uniqueId: return "THING_UNIQUE_ID";
    case EditAttributeViewController::Attribute::name: return "THING_NAME";
    case EditAttributeViewController::Attribute::picture: return "PICTURE";
    case EditAttributeViewController::Attribute::other: return nullptr;
  }
  return nullptr;
}

}  // namespace

// In edit mode, didChange uses this key when it builds the working attribute from nothing, so the
// first keystroke for the name kind lands under rq:name.
std::string EditAttributeViewController::reservedKey(Attribute type) {
  switch (type) {
    case Attribute::uniqueId: return "rq:uniqueId";
    case Attribute::name: return "rq:name";
    case Attribute::picture: return "rq:image";
    case Attribute::other: return {};
  }
  return {};
}

// Takes the service from the shared Plexa accessor. Each write method checks it and returns early
// when it is null.
EditAttributeViewController::EditAttributeViewController() : thingService(plexa::Plexa::thingService()) {}

// Works only when the controller is already owned by a shared_ptr; otherwise shared_from_this
// throws bad_weak_ptr.
std::shared_ptr<EditAttributeViewController> EditAttributeViewController::self() {
  return std::static_pointer_cast<EditAttributeViewController>(shared_from_this());
}

void EditAttributeViewController::loadView() {
  platform::ViewController::loadView();
  // The table fills the root view's bounds and is owned by the view hierarchy. tableView is weak,
  // so each use locks it first.
  auto table = std::make_shared<platform::TableView>(view()->bounds(), platform::TableViewStyle::grouped);
  table->setAccessibilityIdentifier("tableView");
  view()->addSubview(table);
  // Both cell types are registered here. cellForRowAt returns a plain cell whenever a dequeue does
  // not give the expected type.
  table->register_([] { return std::make_shared<EditAttributeTableViewCell>(); }, EditAttributeTableViewCell::reuseIdentifier);
  table->register_([] { return std::make_shared<ButtonTableViewCell>(); }, ButtonTableViewCell::reuseIdentifier);
  tableView = table;
}

void EditAttributeViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  // The save action captures the screen weakly, so the bar button does not keep the controller
  // alive.
  std::weak_ptr<EditAttributeViewController> weak = self();
  saveBarButtonItem = std::make_shared<platform::BarButtonItem>(localized("COMMON_DIALOG_SAVE_BUTTON"), platform::BarButtonItemStyle::done,
                                                                [weak](platform::BarButtonItem&) {
                                                                  if (auto screen = weak.lock()) screen->saveButtonDidTouch();
                                                                });
  saveBarButtonItem->setAccessibilityIdentifier("saveButton");
  navigationItem().setRightBarButtonItem(saveBarButtonItem);
  // Create mode starts with no working attribute; didChange makes one on the first keystroke. Edit
  // and select copy mode.attribute instead.
  if (mode.kind == Mode::Kind::create) {
    setTitle(localized("THING_ATTRIBUTE_ADD"));
  } else {
    const char* key = kindTitleKey(mode.type);
    // For the other kind without an attribute, neither branch applies and no title is set.
    if (key) {
      setTitle(localized(key));
    } else if (mode.attribute) {
      setTitle(mode.attribute->key());
    }
    attribute = mode.attribute;
  }
  // The data source and delegate are set after `attribute` is copied, so cells configured from
  // then on see it.
  if (auto table = tableView.lock()) {
    table->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self()));
    table->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self()));
  }
}

void EditAttributeViewController::viewDidAppear(bool animated) {
  platform::ViewController::viewDidAppear(animated);
  auto table = tableView.lock();
  // Select mode focuses nothing. Edit mode aims at row 1 and create mode at row 0. A reserved-kind
  // edit has only one row, so row 1 fails the bound check and nothing gains focus.
  if (!table || mode.kind == Mode::Kind::select) return;
  const int row = mode.kind == Mode::Kind::edit ? 1 : 0;
  if (table->numberOfSections() > 0 && row < table->numberOfRows(0)) didSelectRowAt(*table, {0, row});
}

// Qualifies only in edit mode, for the other kind, on a thing with a workspace, and only if the
// user may manage things there. This one check gates both the key row and the delete section.
bool EditAttributeViewController::isAttributeEditable() const {
  if (mode.kind != Mode::Kind::edit || mode.type != Attribute::other || !thing || !thing->workspace()) return false;
  return userCanManageThings(thing->workspace());
}

int EditAttributeViewController::numberOfSections(platform::TableView&) { return isAttributeEditable() ? 2 : 1; }

int EditAttributeViewController::numberOfRowsInSection(platform::TableView&, int section) {
  // Section 1 exists only when the attribute is editable, and it holds just the delete button.
  // Edit mode shows key and value rows when editable, otherwise only the value row. Select mode
  // shows one row per candidate; create mode always shows two rows.
  if (section == 1) return 1;
  switch (mode.kind) {
    case Mode::Kind::edit: return isAttributeEditable() ? 2 : 1;
    case Mode::Kind::select: return static_cast<int>(mode.attributes.size());
    case Mode::Kind::create: return 2;
  }
  return 0;
}

std::shared_ptr<platform::TableViewCell> EditAttributeViewController::cellForRowAt(platform::TableView& table,
                                                                                    platform::IndexPath indexPath) {
  if (indexPath.section == 1) {
    auto cell = std::dynamic_pointer_cast<ButtonTableViewCell>(table.dequeueReusableCell(ButtonTableViewCell::reuseIdentifier, indexPath));
    if (!cell) return std::make_shared<platform::TableViewCell>();
    cell->configure(localized("THING_ATTRIBUTE_DELETE"), ButtonTableViewCell::ButtonType::delete_);
    // The delete row is pure red.
    if (auto button = cell->button.lock()) button->setTitleColor(platform::Color{1, 0, 0, 1}, platform::ControlState::normal);
    cell->delegate = std::static_pointer_cast<ButtonTableViewCellDelegate>(self());
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<EditAttributeTableViewCell>(
      table.dequeueReusableCell(EditAttributeTableViewCell::reuseIdentifier, indexPath));
  // If the dequeue gives another type, a plain empty cell still satisfies the table.
  if (!cell) return std::make_shared<platform::TableViewCell>();
  using Type = EditAttributeTableViewCell::AttributeType;
  switch (mode.kind) {
    case Mode::Kind::edit:
      // Editable rows map row 0 to the key and row 1 to the value. Otherwise the single row edits
      // the value.
      if (isAttributeEditable()) {
        cell->configure(attribute, indexPath.row == 0 ? Type::key : Type::value);
      } else {
        cell->configure(attribute, Type::value);
      }
      break;
    case Mode::Kind::select:
      // A row index past the candidate list gets an empty configuration. Candidates use the
      // key-only type, so their keys cannot be edited.
      cell->configure(indexPath.row < static_cast<int>(mode.attributes.size()) ? std::optional(mode.attributes[indexPath.row])
                                                                                : std::nullopt,
                      Type::onlyKey);
      break;
    case Mode::Kind::create: cell->configure(attribute, indexPath.row == 0 ? Type::key : Type::value); break;
  }
  cell->delegate = std::static_pointer_cast<EditAttributeDelegate>(self());
  return cell;
}

// Also called directly by viewDidAppear and shouldReturn to move focus, so the row is deselected
// before anything else.
void EditAttributeViewController::didSelectRowAt(platform::TableView& table, platform::IndexPath indexPath) {
  table.deselectRow(indexPath, true);
  auto cell = table.cellForRow(indexPath);
  if (auto attributeCell = std::dynamic_pointer_cast<EditAttributeTableViewCell>(cell)) {
    // In select mode, a tap sends the chosen candidate's key with no value as the reserved kind at
    // once. The chosen attribute is what gets reported on success.
    if (mode.kind == Mode::Kind::select && attributeCell->attribute && thing) {
      const auto chosen = *attributeCell->attribute;
      sendReserved(mode.type, thing->id(), chosen.key(), std::nullopt, chosen);
    }
    if (auto field = attributeCell->valueTextField.lock()) field->becomeFirstResponder();
  } else if (auto buttonCell = std::dynamic_pointer_cast<ButtonTableViewCell>(cell)) {
    // The delete row forwards to its own delegate, which cellForRowAt set to this screen.
    if (auto receiver = buttonCell->delegate.lock()) receiver->buttonTableViewCellDidTouch(*buttonCell);
  }
}

void EditAttributeViewController::didBeginEditing(EditAttributeTableViewCell& cell) {
  auto table = tableView.lock();
  if (!table) return;
  const auto indexPath = table->indexPath(cell);
  if (!indexPath || indexPath->section != 0) return;
  // Row 1 gets Done and every other row gets Next, matching shouldReturn: Next moves on to the
  // value row, Done saves.
  if (auto field = cell.valueTextField.lock())
    field->setReturnKeyType(indexPath->row == 1 ? platform::ReturnKeyType::done : platform::ReturnKeyType::next);
}

// Always returns true. Return on row 1 saves; on row 0 it moves focus to row 1 when that row
// exists, as in create mode or an editable edit.
bool EditAttributeViewController::shouldReturn(EditAttributeTableViewCell& cell) {
  auto table = tableView.lock();
  if (!table) return true;
  const auto indexPath = table->indexPath(cell);
  if (!indexPath || indexPath->section != 0) return true;
  if (indexPath->row == 1) {
    saveButtonDidTouch();
  } else if (indexPath->row == 0 && table->numberOfRows(0) > 1) {
    didSelectRowAt(*table, {0, 1});
  }
  return true;
}

void EditAttributeViewController::didChange(AttributeType type, const std::string& text) {
  // When nothing was copied in, the first keystroke creates the attribute with an empty value.
  // Edit mode keys it under the reserved key of mode.type; create mode keys it under an empty key.
  if (!attribute) attribute = LocalizedText(mode.kind == Mode::Kind::edit ? reservedKey(mode.type) : std::string(), std::string());
  switch (type) {
    case AttributeType::key: attribute->setKey(text); break;
    case AttributeType::value: attribute->setValue(text); break;
    // Key-only rows never change the attribute.
    case AttributeType::onlyKey: break;
  }
}

void EditAttributeViewController::alert(const std::string& message) {
  // Every alert from this screen uses the already-exists title, and only the message changes. Its
  // OK action just closes it.
  auto alert = std::make_shared<platform::AlertController>(localized("THING_ATTRIBUTE_NAME_ALREADY_EXIST_TITLE"), message,
                                                           platform::AlertControllerStyle::alert);
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_OK_BUTTON"), platform::AlertActionStyle::default_));
  present(alert, true);
}

void EditAttributeViewController::saveButtonDidTouch() {
  // Without a thing there is no id to write to, so Save does nothing.
  if (!thing) return;
  // A missing or empty key stops the save with an alert.
  if (!attribute || attribute->key().empty()) {
    alert(localized("THING_ATTRIBUTE_EMPTY_KEY"));
    return;
  }
  // The duplicate check runs only when the key would be new: always in create mode, never in
  // select mode, and in edit mode only when the key differs from the one opened (renaming color to
  // colour is checked).
  bool check = false;
  switch (mode.kind) {
    case Mode::Kind::edit: check = !mode.attribute || mode.attribute->key() != attribute->key(); break;
    case Mode::Kind::create: check = true; break;
    case Mode::Kind::select: check = false; break;
  }
  // isKeyUnused shows its own alert when it returns false.
  if (check && !isKeyUnused(attribute->key())) return;
  // Select mode writes only by tapping a row, so Save ends here.
  if (mode.kind == Mode::Kind::select) return;
  // A reserved kind in edit mode sends only the value and leaves the key unchanged. Every other
  // case puts the whole attribute.
  if (mode.kind == Mode::Kind::edit && mode.type != Attribute::other) {
    sendReserved(mode.type, thing->id(), std::nullopt, attribute->value(), *attribute);
  } else {
    putAttribute(thing->id(), *attribute);
  }
}

bool EditAttributeViewController::isKeyUnused(const std::string& key) {
  // A key counts as used only when the thing's attribute set has a localized value under it.
  // Without a thing or an attribute set, any key passes.
  if (!thing || !thing->attributes() || !thing->attributes()->localizedValue(key)) return true;
  const std::vector<platform::FormatArgument> arguments{key};
  alert(platform::formatString(localized("THING_ATTRIBUTE_NAME_ALREADY_EXIST"), arguments));
  return false;
}

std::shared_ptr<platform::ProgressHUD> EditAttributeViewController::showOverlay() {
  auto* navigation = navigationController();
  // Returns null when the screen is not in a navigation stack, which is why each callback checks
  // the overlay before hiding it.
  return navigation ? showLoadingHUD(*navigation->view(), true) : nullptr;
}

void EditAttributeViewController::popSelf() {
  // Outside a navigation stack nothing pops.
  if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void EditAttributeViewController::reportUpdate(const LocalizedText& written, Attribute type) {
  if (auto receiver = delegate.lock()) receiver->didUpdate(written, type);
}

void EditAttributeViewController::putAttribute(const std::string& thingId, const LocalizedText& written) {
  if (!thingService) return;
  auto overlay = showOverlay();
  std::weak_ptr<EditAttributeViewController> weak = self();
  thingService->putMetadataAttributeValues(
      thingId, written, plexa::Tenant(plexa::Tenant::Case::automatic),
      [weak, overlay, thingId, written](std::expected<void, plexa::ServerError> result) {
        if (overlay) overlay->hide(true);
        auto screen = weak.lock();
        if (!screen) return;
        // On failure an error alert shows and the screen stays open, so the user's input is kept.
        if (!result) return showErrorAlert(*screen, result.error(), serverErrorTexts());
        // The opener learns of the new value before any cleanup of a rename.
        screen->reportUpdate(written, Attribute::other);
        // A rename leaves the old key on the thing, so that key is removed next and the removal
        // pops the screen. Otherwise the screen pops now.
        if (screen->mode.kind == Mode::Kind::edit && screen->mode.attribute && screen->mode.attribute->key() != written.key()) {
          screen->removeAttribute(thingId, screen->mode.attribute->key());
        } else {
          screen->popSelf();
        }
      });
}

namespace {

using ReservedUpdate = std::shared_ptr<plexa::Cancellable> (plexa::ThingService::*)(
    const std::string&, const std::optional<std::string>&, const std::optional<std::string>&, const plexa::Tenant&,
    plexa::ThingService::ThingErrorCompletion);

// Picks the service method for a reserved kind. The unique id and name have their own methods, and
// any other kind maps to the image update. sendReserved returns before this for the other kind.
ReservedUpdate reservedUpdate(EditAttributeViewController::Attribute type) {
  switch (type) {
    case EditAttributeViewController::Attribute::uniqueId: return &plexa::ThingService::updateThingUniqueId;
    case EditAttributeViewController::Attribute::name: return &plexa::ThingService::updateThingName;
    default: return static_cast<ReservedUpdate>(&plexa::ThingService::updateThingImage);
  }
}

}  // namespace

// The unique id, name and picture are written alike: behind the overlay,
// then reported under their kind. Other attributes are not sent this way.
void EditAttributeViewController::sendReserved(Attribute type, const std::string& thingId, std::optional<std::string> key,
                                               std::optional<std::string> value, const LocalizedText& reported) {
  // The other kind, or a missing service, sends nothing.
  if (type == Attribute::other || !thingService) return;
  auto overlay = showOverlay();
  std::weak_ptr<EditAttributeViewController> weak = self();
  ((*thingService).*reservedUpdate(type))(thingId, key, value, plexa::Tenant(plexa::Tenant::Case::automatic),
                                          [weak, overlay, reported, type](std::expected<void, plexa::ThingError> result) {
                                            // The overlay hides even when the screen is already
                                            // gone.
                                            if (overlay) overlay->hide(true);
                                            if (auto screen = weak.lock()) screen->reservedWritten(result, reported, type);
                                          });
}

void EditAttributeViewController::reservedWritten(const std::expected<void, plexa::ThingError>& result, const LocalizedText& reported,
                                                  Attribute type) {
  // On failure the thing-error texts are shown and the screen stays. On success the update is
  // reported under the reserved kind, then the screen pops.
  if (!result) return showErrorAlert(*this, result.error(), thingErrorTexts());
  reportUpdate(reported, type);
  popSelf();
}

// Used both after a rename and by the delete confirmation. On success the opener is told the
// removed key, then the screen pops.
void EditAttributeViewController::removeAttribute(const std::string& thingId, const std::string& key) {
  if (!thingService) return;
  auto overlay = showOverlay();
  std::weak_ptr<EditAttributeViewController> weak = self();
  thingService->removeMetadataAttribute(thingId, key, plexa::Tenant(plexa::Tenant::Case::automatic),
                                        [weak, overlay, key](std::expected<void, plexa::ServerError> result) {
                                          if (overlay) overlay->hide(true);
                                          auto screen = weak.lock();
                                          if (!screen) return;
                                          if (!result) return showErrorAlert(*screen, result.error(), serverErrorTexts());
                                          if (auto receiver = screen->delegate.lock()) receiver->didRemove(key);
                                          screen->popSelf();
                                        });
}

void EditAttributeViewController::buttonTableViewCellDidTouch(ButtonTableViewCell&) {
  // Only edit mode deletes. The key comes from the attribute as opened, so a typed but unsaved
  // rename does not change what is deleted.
  if (mode.kind != Mode::Kind::edit) return;
  const std::string key = mode.attribute ? mode.attribute->key() : std::string();
  std::weak_ptr<EditAttributeViewController> weak = self();
  present(deleteAttributeAlert(key,
                               [weak, key] {
                                 auto screen = weak.lock();
                                 // Reads the thing when the confirmation fires. Nothing is removed
                                 // if the screen or its thing is gone by then.
                                 if (screen && screen->thing) screen->removeAttribute(screen->thing->id(), key);
                               }),
          true);
}

}  // namespace halvane
