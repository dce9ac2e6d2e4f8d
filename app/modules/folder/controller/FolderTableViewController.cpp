/*
 * Lists a store folder's resources and sub-folders in a paged table, searches within it, uploads a
 * picked document or photo into it, renames and deletes resources, and opens an item on selection.
 * Paging and search build a ResourceQuery with the folder:: helpers and send it through
 * findResources to the store service, using the documents bucket by default and the tenant from
 * requestTenant. Uploads, renames and deletes show a loading HUD or snack bar, refresh the list on
 * success and show an error alert on failure. Each asynchronous callback holds the controller
 * weakly, so a result that arrives after the screen has gone only hides its indicator.
 */
#include "modules/folder/controller/FolderTableViewController.h"

#include <cmath>

#include "Components/Features/Feature.h"
#include "Components/Features/FeatureConfig.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "modules/common/SnackBarView.h"
#include "modules/document/controller/DocumentViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "services/api/StoreAPI.h"
#include "services/common/Log.h"
#include "services/store/Resource.h"
#include "services/store/StoreService.h"

namespace halvane {

namespace folder {

// Ends the path with a slash so a name can be appended to it. No folder gives "/", "docs" gives
// "docs/", "docs/" is unchanged, and an empty string gives "/".
std::string folderPath(const std::optional<std::string>& within) {
  if (!within) return "/";
  if (!within->empty() && within->back() == '/') return *within;
  return *within + "/";
}

// Returns the last non-empty component. The appended '/' flushes the final component through the
// loop. "a/b/" becomes "a/b//", so last is set to "a", then "b", and the empty run is skipped.
// Empty input or input made only of slashes gives an empty title.
std::string title(const std::optional<std::string>& within) {
  if (!within) return "Files";
  std::string last, component;
  for (const char c : *within + "/") {
    if (c == '/') {
      if (!component.empty()) last = component;
      component.clear();
    } else {
      component += c;
    }
  }
  return last;
}

// An absent or unlisted MIME type gets the generic file icon, and both Word formats share one
// icon.
std::string fileIconName(const std::optional<std::string>& forMimeType) {
  if (!forMimeType) return "folder_file_icon";
  const std::string& mime = *forMimeType;
  if (mime == "image/jpeg") return "folder_jpg_icon";
  if (mime == "image/png") return "folder_png_icon";
  if (mime == "application/pdf") return "folder_pdf_icon";
  if (mime == "application/zip") return "folder_zip_icon";
  if (mime == "image/svg+xml") return "folder_svg_icon";
  if (mime == "application/msword" || mime == "application/vnd.openxmlformats-officedocument.wordprocessingml.document")
    return "folder_doc_icon";
  return "folder_file_icon";
}

// Truncates rather than rounds, with no clamping: 0.999 gives "99 %" and 1.0 gives "100 %".
std::string percentText(double fraction) {
  return std::to_string(static_cast<long long>(std::trunc(fraction * 100))) + " %";
}

// Keeps the picked image's own file name when the picker supplies one. Otherwise it uses a random
// UUID name with ".jpg", so unnamed camera shots don't overwrite each other.
std::string photoName(const std::optional<std::filesystem::path>& imageURL) {
  if (imageURL && !imageURL->filename().empty()) return imageURL->filename().string();
  return platform::UUID().uuidString() + ".jpg";
}

// Rejects an absent or empty name, "." and "..", and any name containing '/' or '\', so a rename
// can't carry a path separator or a directory reference.
bool isUsableName(const std::optional<std::string>& name) {
  if (!name || name->empty() || *name == "." || *name == "..") return false;
  return name->find_first_of("/\\") == std::string::npos;
}

// Lists one page of the folder itself and leaves out the resource named as the folder path plus
// "blank".
plexa::ResourceQuery pageQuery(const std::string& folderPath, plexa::Page page) {
  plexa::ResourceFilter filter;
  filter.setNameNe(folderPath + "blank");
  return plexa::ResourceQuery(plexa::Pagination(page.start(), page.count()), folderPath, filter);
}

// Passes no folder to the query. Instead it ANDs three name filters: like the search text, like
// the folder path, and not the folder path plus "blank".
plexa::ResourceQuery searchQuery(const std::string& text, const std::string& folderPath, plexa::Page page) {
  plexa::ResourceFilter like, inFolder, notBlank, all;
  like.setNameLike(text);
  inFolder.setNameLike(folderPath);
  notBlank.setNameNe(folderPath + "blank");
  all.setAnd(std::vector<plexa::ResourceFilter>{like, inFolder, notBlank});
  return plexa::ResourceQuery(plexa::Pagination(page.start(), page.count()), {}, all);
}

}  // namespace folder

namespace {

// Fills the localized format string for key with one argument, such as a file's base name.
std::string folderFormat(const char* key, const std::string& argument) {
  const std::vector<platform::FormatArgument> arguments{argument};
  return platform::formatString(localized(key), arguments);
}

// Returns null for any item that isn't a plexa::Resource. The controller treats such items as
// folders when it displays, edits or selects them.
const plexa::Resource* asResource(const FileItem& file) { return dynamic_cast<const plexa::Resource*>(file.get()); }

}  // namespace

// Lays out an icon and two labels with fixed frames. The name label's vertical-centre constraint
// is created here, and setFile moves it.
FileTableViewCell::FileTableViewCell() : platform::TableViewCell("FileCell") {
  auto image = std::make_shared<platform::ImageView>(platform::Rect(15, 10, 40, 40));
  auto name = std::make_shared<platform::Label>(platform::Rect(70, 10, 250, 22));
  auto attributes = std::make_shared<platform::Label>(platform::Rect(70, 34, 250, 18));
  name->setAccessibilityIdentifier("file_name");
  attributes->setAccessibilityIdentifier("file_attributes");
  contentView().addSubview(image);
  contentView().addSubview(name);
  contentView().addSubview(attributes);
  icon = image;
  fileNameLabel = name;
  fileAttributesLabel = attributes;
  // Kept in a strong member because verticalConstraint is only a weak reference; without this, the
  // constraint would be released at once.
  ownVerticalConstraint_ = name->centerYAnchor().constraintEqualTo(contentView().centerYAnchor(), 0);
  verticalConstraint = ownVerticalConstraint_;
}

// A null item leaves the cell as it was. Every outlet is weak, so each one is locked and skipped
// if it is gone.
void FileTableViewCell::setFile(FileItem file) {
  if (!file) return;
  file_ = std::move(file);
  if (auto name = fileNameLabel.lock()) name->setText(file_->basename());
  auto image = icon.lock();
  auto attributes = fileAttributesLabel.lock();
  auto vertical = verticalConstraint.lock();
  if (const auto* resource = asResource(file_)) {
    setAccessoryType(platform::TableViewCellAccessoryType::none);
    const auto iconName = folder::fileIconName(resource->mime());
    if (image) {
      image->setImageNamed(iconName);
      image->setAccessibilityIdentifier(iconName);
    }
    if (attributes)
      attributes->setText(platform::DateFormatter(platform::DateFormatter::Style::short_, platform::DateFormatter::Style::short_)
                              .string(resource->lastUpdateDate()) +
                          " - " + resource->displaySize().value_or(""));
    // A file shows a second line, so its name sits 10 points above centre. A folder has no
    // attributes and stays centred at 0.
    if (vertical) vertical->setConstant(-10);
  } else {
    setAccessoryType(platform::TableViewCellAccessoryType::disclosureIndicator);
    if (image) {
      image->setImageNamed("folder_folder_icon");
      image->setAccessibilityIdentifier("folder_folder_icon");
    }
    if (attributes) attributes->setText("");
    if (vertical) vertical->setConstant(0);
  }
}

std::string FolderTableViewController::folderPath() const { return folder::folderPath(within); }

// An empty tenant (a sub-folder opened without one) is the automatic tenant.
plexa::Tenant FolderTableViewController::requestTenant() const {
  return tenant && !tenant->empty() ? plexa::Tenant::custom(*tenant) : plexa::Tenant(plexa::Tenant::Case::automatic);
}

void FolderTableViewController::viewDidLoad() {
  PaginedTableViewController::viewDidLoad();
  setTitle(folder::title(within));
  auto table = tableView();
  if (!table) return;
  // Registers the cell under "FileCell", the same identifier the cell's constructor passes and the
  // dequeue in tableView uses.
  table->register_([] { return std::make_shared<FileTableViewCell>(); }, "FileCell");
  table->setRowHeight(platform::TableView::automaticDimension);
  table->setEstimatedRowHeight(60);
  // The controller keeps the recognizer, so the handler captures the controller weakly to avoid an
  // ownership cycle.
  longPressGestureRecognizer = std::make_shared<platform::LongPressGestureRecognizer>(
      [weak = std::weak_ptr<ViewController>(weak_from_this())](platform::GestureRecognizer&) {
        if (auto self = weak.lock()) static_cast<FolderTableViewController&>(*self).longPressGestureRecognized();
      });
  table->addGestureRecognizer(longPressGestureRecognizer);
}

std::shared_ptr<plexa::Cancellable> FolderTableViewController::fetch(plexa::Page page, FetchCompletion completion) {
  return findResources(folder::pageQuery(folderPath(), page), std::move(completion));
}

std::shared_ptr<plexa::Cancellable> FolderTableViewController::fetch(const std::string& search, plexa::Page page,
                                                                     FetchCompletion completion) {
  return findResources(folder::searchQuery(search, folderPath(), page), std::move(completion));
}

void FolderTableViewController::failed(const plexa::StoreError& error) { showErrorAlert(*this, error, storeErrorTexts()); }

// With no store service, this returns null and never calls the completion.
std::shared_ptr<plexa::Cancellable> FolderTableViewController::findResources(const plexa::ResourceQuery& query,
                                                                             FetchCompletion completion) {
  if (!storeService) return nullptr;
  return storeService->find(bucket.value_or(plexa::Bucket::Case::documents), requestTenant(), query,
                            pagined::pageCompletion(weak_from_this(), std::move(completion), storeErrorTexts()));
}

// Only resources can be deleted. A folder or a missing service returns null without calling the
// completion.
std::shared_ptr<plexa::Cancellable> FolderTableViewController::delete_(const FileItem& object, DeleteCompletion completion) {
  const auto* resource = asResource(object);
  if (!resource || !storeService) return nullptr;
  auto hud = showLoadingHUD(*view(), true);
  return storeService->deleteResource(
      *resource, requestTenant(),
      [weak = std::weak_ptr<ViewController>(weak_from_this()), hud, completion](std::expected<void, plexa::StoreError> result) {
        // The HUD is captured strongly, so it is hidden even if the controller has gone. On
        // success the completion gets true and the list refreshes; on failure the error is shown
        // first and the completion then gets false.
        hud->hide(true);
        auto self = std::static_pointer_cast<FolderTableViewController>(weak.lock());
        if (result) {
          if (completion) completion(true);
          if (self) self->refresh();
          return;
        }
        if (self) self->failed(result.error());
        if (completion) completion(false);
      });
}

void FolderTableViewController::actionButtonDidTouch(ActionButton& sender) {
  auto sheet = std::make_shared<platform::AlertController>(localized("FOLDER_ADD_FILE"), std::nullopt,
                                                          platform::AlertControllerStyle::actionSheet);
  // Anchors the sheet to the tapped button, for platforms that show action sheets as popovers.
  sheet->popoverPresentationController().sourceView = std::static_pointer_cast<platform::View>(sender.shared_from_this());
  sheet->popoverPresentationController().sourceRect = sender.frame();
  const auto weak = std::weak_ptr<ViewController>(weak_from_this());
  // Wraps each menu action so it runs only while the controller still exists.
  auto run = [weak](std::function<void(FolderTableViewController&)> action) {
    return [weak, action](platform::AlertAction&) {
      if (auto self = weak.lock()) action(static_cast<FolderTableViewController&>(*self));
    };
  };
  sheet->addAction(std::make_shared<platform::AlertAction>(localized("FOLDER_ADD_DOCUMENT"), platform::AlertActionStyle::default_,
                                                           run([](FolderTableViewController& self) { self.presentDocumentPicker(); })));
  sheet->addAction(std::make_shared<platform::AlertAction>(
      localized("FOLDER_ADD_PHOTO_FROM_CAMERA"), platform::AlertActionStyle::default_,
      run([](FolderTableViewController& self) { self.presentImagePicker(platform::ImagePickerControllerSourceType::camera); })));
  sheet->addAction(std::make_shared<platform::AlertAction>(
      localized("FOLDER_ADD_PHOTO_FROM_LIBRARY"), platform::AlertActionStyle::default_,
      run([](FolderTableViewController& self) { self.presentImagePicker(platform::ImagePickerControllerSourceType::photoLibrary); })));
  sheet->addAction(
      std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  present(sheet, true);
}

void FolderTableViewController::presentDocumentPicker() {
  // "public.data" is the broad data type, so the picker offers any file.
  documentPicker = std::make_shared<platform::DocumentPickerViewController>(std::vector<std::string>{"public.data"});
  // An aliasing shared_ptr shares the controller's ownership but points at its delegate base.
  // Stored weakly, it doesn't keep the controller alive.
  documentPicker->setDelegate(std::weak_ptr<platform::DocumentPickerDelegate>(
      std::shared_ptr<platform::DocumentPickerDelegate>(shared_from_this(), this)));
  present(documentPicker, true);
}

void FolderTableViewController::presentImagePicker(platform::ImagePickerControllerSourceType sourceType) {
  auto picker = std::make_shared<platform::ImagePickerController>();
  picker->setSourceType(sourceType);
  picker->setDelegate(std::weak_ptr<platform::ImagePickerControllerDelegate>(
      std::shared_ptr<platform::ImagePickerControllerDelegate>(shared_from_this(), this)));
  present(picker, true);
}

void FolderTableViewController::didPickDocumentsAt(platform::DocumentPickerViewController& picker,
                                                   const std::vector<std::filesystem::path>& urls) {
  picker.dismiss(true);
  // Only the first picked document is uploaded, under its own file name, into the current folder.
  if (urls.empty()) return;
  const auto& url = urls.front();
  // Security-scoped access is released after the read, and only if it was granted.
  const bool accessing = platform::startAccessingSecurityScopedResource(url);
  // Read whole within the document limit, or not at all: the user is not
  // told, the log says why.
  if (auto content = platform::readRegularFile(url, platform::kMaxDocumentFileBytes); !content) {
    plexa::Log("An error occured trying to copy file to local repertory! " + content.error(), plexa::LogLevel::debug, __FILE__,
               __LINE__, "documentPicker(_:didPickDocumentAt:)");
  } else {
    upload(plexa::Bytes(content->begin(), content->end()), url.filename().string());
  }
  if (accessing) platform::stopAccessingSecurityScopedResource(url);
}

void FolderTableViewController::documentPickerWasCancelled(platform::DocumentPickerViewController& picker) { picker.dismiss(true); }

void FolderTableViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                              const platform::ImagePickerInfo& info) {
  // Re-encodes the original image as JPEG at full quality. With no image, or if encoding fails,
  // the picker just closes and nothing is uploaded.
  auto jpeg = info.originalImage ? info.originalImage->jpegData(1.0)
                                 : std::expected<std::vector<std::uint8_t>, std::string>(std::unexpected(std::string()));
  if (!jpeg) return picker.dismiss(true);
  const auto name = folder::photoName(info.imageURL);
  // The upload starts only after the picker has finished dismissing, and the JPEG data is moved
  // into the closure rather than copied again.
  picker.dismiss(true, [weak = std::weak_ptr<ViewController>(weak_from_this()), data = std::move(*jpeg), name]() mutable {
    if (auto self = weak.lock()) static_cast<FolderTableViewController&>(*self).upload(std::move(data), name);
  });
}

void FolderTableViewController::imagePickerControllerDidCancel(platform::ImagePickerController& picker) { picker.dismiss(true); }

void FolderTableViewController::upload(plexa::Bytes data, const std::string& fileName) {
  if (!storeService) return;
  auto* navigation = navigationController();
  // Puts the snack bar on the navigation controller's view when there is one, otherwise on this
  // view.
  auto parent = navigation ? navigation->view() : view();
  auto bar = SnackBarView::make(parent, "Loading file...", SnackBarView::ActionTitle::percentage());
  bar->show();
  // The file goes to folderPath() plus fileName, so "report.pdf" in folder "docs" is stored as
  // "docs/report.pdf".
  storeService->upload(
      std::move(data), folderPath() + fileName, bucket.value_or(plexa::Bucket::Case::documents), requestTenant(), true,
      [bar](double fraction, std::int64_t) {
        // Progress label updates are sent to the main queue.
        platform::DispatchQueue::main().async([bar, fraction] { bar->percentLabel().setText(folder::percentText(fraction)); });
      },
      [weak = std::weak_ptr<ViewController>(weak_from_this()), bar](std::expected<platform::URL, plexa::StoreError> result) {
        // Both callbacks hold the bar strongly, so it is hidden even after the controller is gone.
        // Success refreshes the list and failure shows the error.
        bar->hide();
        auto self = std::static_pointer_cast<FolderTableViewController>(weak.lock());
        if (!self) return;
        if (result) return self->refresh();
        self->failed(result.error());
      });
}

std::shared_ptr<platform::TableViewCell> FolderTableViewController::tableView(platform::TableView& tableView, const FileItem& cellFor,
                                                                              platform::IndexPath at) {
  auto cell = std::dynamic_pointer_cast<FileTableViewCell>(tableView.dequeueReusableCell("FileCell", at));
  // If the dequeued cell isn't a FileTableViewCell, a blank plain cell is returned.
  if (!cell) return std::make_shared<platform::TableViewCell>();
  cell->setFile(cellFor);
  return cell;
}

// Only resources can enter editing; folder rows get no swipe actions.
bool FolderTableViewController::canEdit(const FileItem& object, platform::IndexPath) { return asResource(object) != nullptr; }

void FolderTableViewController::commit(platform::TableViewCellEditingStyle style, const FileItem& for_, platform::IndexPath) {
  const auto* resource = asResource(for_);
  // Ignores any editing style other than delete, and ignores folders.
  if (style != platform::TableViewCellEditingStyle::delete_ || !resource) return;
  auto confirm = std::make_shared<platform::AlertController>(
      localized("COMMON_DIALOG_DELETE_BUTTON"), folderFormat("FOLDER_CONFIRM_DELETE_DOCUMENT", resource->basename()),
      platform::AlertControllerStyle::alert);
  confirm->addAction(std::make_shared<platform::AlertAction>(
      localized("COMMON_DIALOG_YES_BUTTON"), platform::AlertActionStyle::destructive,
      // The file the alert names, whatever row it is on once the list has reloaded.
      [weak = std::weak_ptr<ViewController>(weak_from_this()), file = for_](platform::AlertAction&) {
        // The delete completion is ignored, because delete_ already refreshes the list or shows
        // the error itself.
        if (auto self = weak.lock()) static_cast<FolderTableViewController&>(*self).delete_(file, [](bool) {});
      }));
  confirm->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_NO_BUTTON"), platform::AlertActionStyle::cancel));
  present(confirm, true);
}

std::optional<std::vector<std::shared_ptr<platform::TableViewRowAction>>> FolderTableViewController::editActions(const FileItem& for_,
                                                                                                                platform::IndexPath) {
  const auto weak = std::weak_ptr<ViewController>(weak_from_this());
  // Both actions capture the row's item rather than its index. Delete goes through commit, so it
  // gets the same confirmation alert.
  auto renameAction = std::make_shared<platform::TableViewRowAction>(
      platform::TableViewRowAction::Style::normal, localized("COMMON_DIALOG_RENAME_BUTTON"),
      [weak, for_](platform::TableViewRowAction&, platform::IndexPath) {
        if (auto self = weak.lock()) static_cast<FolderTableViewController&>(*self).showRenameAlert(for_);
      });
  auto deleteAction = std::make_shared<platform::TableViewRowAction>(
      platform::TableViewRowAction::Style::destructive, localized("COMMON_DIALOG_DELETE_BUTTON"),
      [weak, for_](platform::TableViewRowAction&, platform::IndexPath row) {
        if (auto self = weak.lock())
          static_cast<FolderTableViewController&>(*self).commit(platform::TableViewCellEditingStyle::delete_, for_, row);
      });
  return std::vector<std::shared_ptr<platform::TableViewRowAction>>{renameAction, deleteAction};
}

void FolderTableViewController::didSelect(const FileItem& object, platform::IndexPath) {
  auto* navigation = navigationController();
  if (!navigation || !object) return;
  // A resource opens the document viewer with a copy of the resource and this folder's bucket. The
  // tenant is passed as custom whenever one is set, even when it is empty.
  if (const auto* resource = asResource(object)) {
    pushFeature(*navigation,
                Feature::Document{DocumentViewController::Origin::resource(std::make_shared<plexa::Resource>(*resource)), bucket,
                                  tenant ? plexa::Tenant::custom(*tenant) : plexa::Tenant(plexa::Tenant::Case::automatic)},
                true);
  } else {
    // A folder pushes another folder screen with the folder's name as its path. With no tenant, ""
    // is passed, which requestTenant treats as automatic.
    pushFeature(*navigation, Feature::Folder{object->name(), tenant.value_or(""), bucket}, true);
  }
}

void FolderTableViewController::showRenameAlert(const FileItem& for_) {
  const auto* resource = asResource(for_);
  if (!resource) return;
  const auto basename = resource->basename();
  auto alert = std::make_shared<platform::AlertController>(localized("COMMON_DIALOG_RENAME_BUTTON"),
                                                          folderFormat("FOLDER_RENAME_DOCUMENT", basename),
                                                          platform::AlertControllerStyle::alert);
  // The field starts with the current base name as both its text and its placeholder.
  alert->addTextField([basename](platform::TextField& field) {
    field.setText(basename);
    field.setPlaceholder(basename);
  });
  alert->addAction(
      std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_CANCEL_BUTTON"), platform::AlertActionStyle::cancel));
  // The OK action holds the alert weakly, avoiding a cycle through the alert's own action, and
  // reads the typed text from it.
  alert->addAction(std::make_shared<platform::AlertAction>(
      localized("COMMON_DIALOG_OK_BUTTON"), platform::AlertActionStyle::default_,
      [weak = std::weak_ptr<ViewController>(weak_from_this()), weakAlert = std::weak_ptr<platform::AlertController>(alert),
       for_](platform::AlertAction&) {
        auto self = weak.lock();
        auto shown = weakAlert.lock();
        if (!self) return;
        std::optional<std::string> name;
        // If the alert or its field is gone, the name stays absent. rename then rejects it and
        // shows the alert again.
        if (shown && !shown->textFields().empty()) name = shown->textFields().front()->text();
        static_cast<FolderTableViewController&>(*self).rename(for_, name);
      }));
  present(alert, true);
}

std::shared_ptr<plexa::Cancellable> FolderTableViewController::rename(const FileItem& file, const std::optional<std::string>& name) {
  // A name that would leave the folder is never sent: the alert comes back.
  if (!folder::isUsableName(name)) {
    // The alert that asked is still closing: ask again on the next turn.
    platform::DispatchQueue::main().async([weak = std::weak_ptr<ViewController>(weak_from_this()), file] {
      if (auto self = weak.lock()) static_cast<FolderTableViewController&>(*self).showRenameAlert(file);
    });
    return nullptr;
  }
  // Only a resource with a usable name reaches the service call.
  const auto* resource = asResource(file);
  if (!resource || !storeService) return nullptr;
  auto hud = showLoadingHUD(*view(), true);
  return storeService->moveResource(
      *resource, *name, requestTenant(),
      [weak = std::weak_ptr<ViewController>(weak_from_this()), hud](std::expected<void, plexa::StoreError> result) {
        hud->hide(true);
        auto self = std::static_pointer_cast<FolderTableViewController>(weak.lock());
        if (!self) return;
        if (!result) return self->failed(result.error());
        // Editing mode is turned off before the refresh, so the row's swipe actions close.
        if (auto table = self->tableView()) table->setEditing(false, true);
        self->refresh();
      });
}

void FolderTableViewController::longPressGestureRecognized() {
  // A long press anywhere on the table switches editing mode on or off.
  if (auto table = tableView()) table->setEditing(!table->isEditing(), true);
}

void FolderTableViewController::touchesBegan(const std::vector<platform::Touch>& touches) {
  // While editing, a touch only ends editing and isn't passed to the base class.
  if (auto table = tableView(); table && table->isEditing()) return table->setEditing(false, true);
  PaginedTableViewController::touchesBegan(touches);
}

void FolderTableViewController::doneButtonDidTouch() {
  auto table = tableView();
  // Outside editing, Done closes the screen.
  if (!table || !table->isEditing()) return dismiss(true);
  table->setEditing(false, true);
  // In editing, Done ends editing and installs a new Done item whose action calls this method
  // again. doneButton is pointed at that item.
  auto done = std::make_shared<platform::BarButtonItem>(localized("COMMON_DIALOG_DONE_BUTTON"), platform::BarButtonItemStyle::done,
                                                        [weak = std::weak_ptr<ViewController>(weak_from_this())](platform::BarButtonItem&) {
                                                          if (auto self = weak.lock())
                                                            static_cast<FolderTableViewController&>(*self).doneButtonDidTouch();
                                                        });
  navigationItem().setRightBarButtonItem(done);
  doneButton = done;
}

}  // namespace halvane
