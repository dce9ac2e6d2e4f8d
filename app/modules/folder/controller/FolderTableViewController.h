#pragma once
// The folder browser: the sub-folders and files of one folder of the file
// store, a page at a time, with a search over the folder. A sub-folder opens
// in a new folder screen pushed on the same stack, a file in the document
// viewer; files are added from the document picker or as photos, renamed
// within their folder and deleted. A folder is a path prefix of resource
// names; the placeholder "blank" that keeps an empty folder is never listed.

#include <memory>
#include <optional>
#include <string>

#include "modules/common/PaginedTableViewController.h"
#include "modules/common/SectionPagined.h"
#include "platform/ui/Pickers.h"
#include "platform/ui/TableView.h"
#include "services/common/Bytes.h"
#include "services/common/Service.h"
#include "services/common/StoreError.h"
#include "services/store/Bucket.h"
#include "services/store/File.h"

namespace platform {
class BarButtonItem;
class ImageView;
class Label;
class LayoutConstraint;
class LongPressGestureRecognizer;
}  // namespace platform

namespace plexa {
class Resource;
class ResourceQuery;
class StoreService;
}  // namespace plexa

namespace halvane {

using FileItem = std::shared_ptr<const plexa::File>;

// The row of one folder or file.
class FileTableViewCell : public platform::TableViewCell {
 public:
  FileTableViewCell();
  std::weak_ptr<platform::ImageView> icon;
  std::weak_ptr<platform::Label> fileNameLabel;
  std::weak_ptr<platform::Label> fileAttributesLabel;
  std::weak_ptr<platform::LayoutConstraint> verticalConstraint;

  const FileItem& file() const { return file_; }
  // Shows the entry; nothing happens for none.
  void setFile(FileItem file);

 private:
  FileItem file_;
  std::shared_ptr<platform::LayoutConstraint> ownVerticalConstraint_;
};

class FolderTableViewController
    : public PaginedTableViewController<SimplePaginedSection<FileItem, PaginedSectionTitle<std::shared_ptr<plexa::File>>>>,
      public platform::DocumentPickerDelegate,
      public platform::ImagePickerControllerDelegate {
 public:
  using PaginedTableViewController::tableView;

  // The folder to list ("/123/", "/123/reports"); none for the store's root.
  std::optional<std::string> within;
  // None: the automatic tenant.
  std::optional<std::string> tenant;
  // None: the documents bucket.
  std::optional<plexa::Bucket> bucket;
  std::weak_ptr<platform::BarButtonItem> doneButton;
  std::shared_ptr<platform::DocumentPickerViewController> documentPicker;
  std::shared_ptr<platform::LongPressGestureRecognizer> longPressGestureRecognizer;
  std::shared_ptr<plexa::StoreService> storeService;

  // `within` ending with "/".
  std::string folderPath() const;

  bool isActionButtonEnabled() const override { return true; }
  void viewDidLoad() override;
  std::shared_ptr<plexa::Cancellable> fetch(plexa::Page page, FetchCompletion completion) override;
  std::shared_ptr<plexa::Cancellable> fetch(const std::string& search, plexa::Page page, FetchCompletion completion) override;
  std::shared_ptr<plexa::Cancellable> delete_(const FileItem& object, DeleteCompletion completion) override;
  void actionButtonDidTouch(ActionButton& sender) override;
  std::string cellIdentifier(platform::IndexPath) override { return "FileCell"; }
  std::shared_ptr<platform::TableViewCell> tableView(platform::TableView& tableView, const FileItem& cellFor,
                                                     platform::IndexPath at) override;
  bool canEdit(const FileItem& object, platform::IndexPath at) override;
  void commit(platform::TableViewCellEditingStyle style, const FileItem& for_, platform::IndexPath at) override;
  std::optional<std::vector<std::shared_ptr<platform::TableViewRowAction>>> editActions(const FileItem& for_,
                                                                                       platform::IndexPath at) override;
  void didSelect(const FileItem& object, platform::IndexPath at) override;

  void longPressGestureRecognized();
  std::shared_ptr<plexa::Cancellable> findResources(const plexa::ResourceQuery& query, FetchCompletion completion);
  // Renames within the folder; an unusable name brings the rename alert back.
  std::shared_ptr<plexa::Cancellable> rename(const FileItem& file, const std::optional<std::string>& name);
  void showRenameAlert(const FileItem& for_);
  void doneButtonDidTouch();
  void touchesBegan(const std::vector<platform::Touch>& touches) override;

  void presentDocumentPicker();
  void presentImagePicker(platform::ImagePickerControllerSourceType sourceType);
  void upload(plexa::Bytes data, const std::string& fileName);

  void didPickDocumentsAt(platform::DocumentPickerViewController& picker, const std::vector<std::filesystem::path>& urls) override;
  void documentPickerWasCancelled(platform::DocumentPickerViewController& picker) override;
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

 private:
  plexa::Tenant requestTenant() const;
  void failed(const plexa::StoreError& error);
};

// Plain decisions of the folder browser.
namespace folder {
// `within` unchanged when it ends with "/", else followed by "/"; "/" for none.
std::string folderPath(const std::optional<std::string>& within);
// The last non-empty component of `within`; "Files" for none; empty for a
// path without components.
std::string title(const std::optional<std::string>& within);
// The icon of a MIME type (exact comparison); "folder_file_icon" otherwise.
std::string fileIconName(const std::optional<std::string>& forMimeType);
// "N %", N the whole part of fraction x 100.
std::string percentText(double fraction);
// A library photo keeps its file's last component; a camera photo gets a new
// UUID and ".jpg".
std::string photoName(const std::optional<std::filesystem::path>& imageURL);
// A new name that keeps the file in its folder: not empty, no "/" or "\",
// not "." or "..".
bool isUsableName(const std::optional<std::string>& name);
// The listing of a folder and the search within it.
plexa::ResourceQuery pageQuery(const std::string& folderPath, plexa::Page page);
plexa::ResourceQuery searchQuery(const std::string& text, const std::string& folderPath, plexa::Page page);
}  // namespace folder

}  // namespace halvane
