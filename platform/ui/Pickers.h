#pragma once
// The system pickers, answered by the screen driver, tests or the command
// line instead of a person: the image picker, the document picker, the
// document interaction controller, the activity sheet, and a tooltip.
// Pickers are screens: they are presented and dismissed like any other, and
// their answers are journaled.

#include "platform/media/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ImagePickerController;

enum class ImagePickerControllerSourceType { photoLibrary = 0, camera = 1, savedPhotosAlbum = 2 };

struct ImagePickerInfo {
  std::optional<Image> originalImage;
  std::optional<Image> editedImage;
  std::optional<std::filesystem::path> imageURL;
};

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerInfo& info) = 0;
  virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

class ImagePickerController : public ViewController {
 public:
  // All three are available unless a test says otherwise.
  static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
  static void setSourceTypeAvailable(ImagePickerControllerSourceType type, bool available);

  ImagePickerControllerSourceType sourceType() const { return sourceType_; }
  void setSourceType(ImagePickerControllerSourceType type) { sourceType_ = type; }
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool allows) { allowsEditing_ = allows; }
  std::weak_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  // The user picks the picture in `file` (PNG or JPEG): the delegate gets
  // it as the original and edited picture with the file's URL. A file that
  // does not decode is logged and the pick becomes a cancel. Gives whether
  // a picture was picked.
  bool pick(const std::filesystem::path& file);
  void cancel();
  std::string className() const override { return "ImagePickerController"; }

 private:
  ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::photoLibrary;
  bool allowsEditing_ = false;
  std::weak_ptr<ImagePickerControllerDelegate> delegate_;
};

class DocumentPickerViewController;

class DocumentPickerDelegate {
 public:
  virtual ~DocumentPickerDelegate() = default;
  virtual void didPickDocumentsAt(DocumentPickerViewController& picker, const std::vector<std::filesystem::path>& urls) = 0;
  virtual void documentPickerWasCancelled(DocumentPickerViewController&) {}
};

// Security-scoped access to a picked file, counted for tests.
bool startAccessingSecurityScopedResource(const std::filesystem::path& url);
void stopAccessingSecurityScopedResource(const std::filesystem::path& url);
// Starts not yet matched by a stop.
int openSecurityScopedAccesses();

// Picked documents longer than this are refused (100 MiB): they are read
// whole to be uploaded.
inline constexpr std::uintmax_t kMaxDocumentFileBytes = std::uintmax_t{100} << 20;

class DocumentPickerViewController : public ViewController {
 public:
  // Import mode: the picked file is copied into the sandbox's `tmp/`.
  explicit DocumentPickerViewController(std::vector<std::string> documentTypes = {"public.data"})
      : documentTypes_(std::move(documentTypes)) {}
  const std::vector<std::string>& documentTypes() const { return documentTypes_; }
  std::weak_ptr<DocumentPickerDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<DocumentPickerDelegate> delegate) { delegate_ = std::move(delegate); }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

  // The user picks a regular file of at most kMaxDocumentFileBytes: a copy
  // under its own name (made unique) in `tmp/` goes to the delegate. A file
  // that cannot be read or copied is logged and cancels.
  bool pick(const std::filesystem::path& file);
  void cancel();
  std::string className() const override { return "DocumentPickerViewController"; }

 private:
  std::vector<std::string> documentTypes_;
  bool allowsMultipleSelection_ = false;
  std::weak_ptr<DocumentPickerDelegate> delegate_;
};

class DocumentInteractionController;

class DocumentInteractionControllerDelegate {
 public:
  virtual ~DocumentInteractionControllerDelegate() = default;
  // The screen the preview is presented from; none: no preview.
  virtual ViewController* viewControllerForPreview(DocumentInteractionController&) { return nullptr; }
  virtual void didEndPreview(DocumentInteractionController&) {}
};

// Opens a file elsewhere: an options menu (open in, share) or a full-screen
// preview presented over the delegate's screen.
class DocumentInteractionController {
 public:
  explicit DocumentInteractionController(std::filesystem::path url) : url_(std::move(url)) {}
  ~DocumentInteractionController();
  DocumentInteractionController(const DocumentInteractionController&) = delete;
  DocumentInteractionController& operator=(const DocumentInteractionController&) = delete;
  // The controller whose preview is on display, if any (for the driver).
  static DocumentInteractionController* previewing();
  const std::filesystem::path& url() const { return url_; }
  void setDelegate(std::weak_ptr<DocumentInteractionControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  // Shows the menu over `in`, or from a bar item; false when the file does
  // not exist.
  bool presentOptionsMenu(Rect from, View& in, bool animated);
  bool presentOptionsMenu(const std::shared_ptr<BarButtonItem>& from, bool animated);
  bool isShowingOptionsMenu() const { return menuShown_; }
  // What the menu last shown points at.
  const PopoverPresentationController& optionsMenuAnchor() const { return menuAnchor_; }
  void dismissMenu(bool animated) { menuShown_ = false; (void)animated; }
  // Presents the preview screen; false without a delegate screen or file.
  bool presentPreview(bool animated);
  bool isPreviewing() const { return preview_ != nullptr; }
  // The user closes the preview: it is dismissed and the delegate told.
  void endPreview();

 private:
  std::filesystem::path url_;
  std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
  bool showMenu(PopoverPresentationController anchor);

  bool menuShown_ = false;
  PopoverPresentationController menuAnchor_;
  std::shared_ptr<ViewController> preview_;
};

// The share sheet: items to share and, when the user is done, the activity
// chosen (none when cancelled) and whether it completed.
class ActivityViewController : public ViewController {
 public:
  using CompletionHandler = std::function<void(std::optional<std::string> activityType, bool completed)>;
  explicit ActivityViewController(std::vector<std::any> activityItems) : items_(std::move(activityItems)) {}
  const std::vector<std::any>& activityItems() const { return items_; }
  void setCompletionWithItemsHandler(CompletionHandler handler) { handler_ = std::move(handler); }
  // The user chooses an activity (none: cancels); the sheet closes.
  void complete(std::optional<std::string> activityType);
  std::string className() const override { return "ActivityViewController"; }

 private:
  std::vector<std::any> items_;
  CompletionHandler handler_;
};

// A short hint pointing at a view, shown over a screen until dismissed.
class TooltipView : public Label {
 public:
  explicit TooltipView(std::string text) { setText(std::move(text)); }
  // Adds itself to `in`, next to `pointingAt` (in `in`'s coordinates).
  void show(View& in, Rect pointingAt);
  void dismiss();
  bool isShown() const { return superview() != nullptr; }
};

}  // namespace platform
