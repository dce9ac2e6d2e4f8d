/*
 * Drives the system pickers from code calls instead of a person. The search controller switches
 * between active and inactive, telling its delegate before and after each switch and its updater
 * after each change of text. The image and document pickers turn a chosen file into a delegate
 * call, or log and cancel when it fails. The document interaction controller keeps its own menu
 * and preview state. The file-scope source flags, security-scope count and `currentPreview`
 * pointer are shared by every instance in the process.
 */
#include "platform/ui/Pickers.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/Journal.h"
#include "platform/ui/SearchController.h"

#include <array>
#include <system_error>

namespace platform {

// --- Search

void SearchController::updateResults() {
  // The updater is held weakly, so once it is gone a change of text reaches no one.
  if (auto updater = updater_.lock()) updater->updateSearchResults(*this);
}

void SearchController::setActive(bool active) {
  // Setting the current state again does nothing, so each will/did pair runs once for each real
  // switch.
  if (active == active_) return;
  auto delegate = delegate_.lock();
  // Activating runs will-present, sets the flag, runs did-present, then one update that already
  // sees the controller as active.
  if (active) {
    if (delegate) delegate->willPresentSearchController(*this);
    active_ = true;
    if (delegate) delegate->didPresentSearchController(*this);
    updateResults();
  } else {
    if (delegate) delegate->willDismissSearchController(*this);
    active_ = false;
    // Deactivating clears the text to none, not to an empty string, before the update and the
    // did-dismiss callback.
    searchBar_->setText(std::nullopt);
    // The results follow the cancel, as they follow every change of text.
    updateResults();
    if (delegate) delegate->didDismissSearchController(*this);
  }
}

// The animated flag is ignored, and the completion is queued on the main queue to run after the
// switch has finished.
void SearchController::dismiss(bool, std::function<void()> completion) {
  setActive(false);
  if (completion) DispatchQueue::main().async(std::move(completion));
}

void SearchController::type(std::string text) {
  // From inactive, the text is first set to empty so the update run by activation sees an empty
  // query; the typed text then brings a second update.
  if (!active_) {
    searchBar_->setText(std::string());
    setActive(true);
  }
  searchBar_->setText(std::move(text));
  updateResults();
}

// --- Image picker

namespace {

// One availability flag per source type, indexed by the enum value: photoLibrary 0, camera 1,
// savedPhotosAlbum 2.
std::array<bool, 3> sourcesAvailable{true, true, true};
// Starts minus stops across the process, as read by `openSecurityScopedAccesses`.
int securityScopes = 0;

std::string fileName(const std::filesystem::path& file) { return file.filename().string(); }

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
  const auto index = static_cast<std::size_t>(type);
  // A value outside the three, such as a cast of 5, is reported as unavailable, and setting it is
  // ignored.
  return index < sourcesAvailable.size() && sourcesAvailable[index];
}

void ImagePickerController::setSourceTypeAvailable(ImagePickerControllerSourceType type, bool available) {
  const auto index = static_cast<std::size_t>(type);
  if (index < sourcesAvailable.size()) sourcesAvailable[index] = available;
}

bool ImagePickerController::pick(const std::filesystem::path& file) {
  auto image = Image::load(file);
  if (!image) {
    SystemLog::error("The picked picture cannot be read, the pick is cancelled: " + image.error());
    // A failed decode goes through `cancel`, so it is journaled and reported exactly like a cancel
    // by the user.
    cancel();
    return false;
  }
  // Only the file name is journaled, not the folder it came from.
  Journal::record("pick " + fileName(file));
  ImagePickerInfo info{*image, *image, file};
  // With a delegate, closing the picker is left to it; without one, the picker dismisses itself.
  if (auto delegate = delegate_.lock()) delegate->didFinishPickingMediaWithInfo(*this, info);
  else dismiss(true);
  return true;
}

void ImagePickerController::cancel() {
  Journal::record("pick cancelled");
  if (auto delegate = delegate_.lock()) delegate->imagePickerControllerDidCancel(*this);
  else dismiss(true);
}

// --- Document picker

bool startAccessingSecurityScopedResource(const std::filesystem::path&) {
  ++securityScopes;
  return true;
}

void stopAccessingSecurityScopedResource(const std::filesystem::path&) { --securityScopes; }

int openSecurityScopedAccesses() { return securityScopes; }

bool DocumentPickerViewController::pick(const std::filesystem::path& file) {
  std::error_code error;
  const auto folder = Sandbox::temporary();
  // The copy keeps the file's own name, numbered when taken.
  const auto stem = file.stem().string();
  const auto extension = file.extension().string();
  std::filesystem::path copy = folder / file.filename();
  // For `report.pdf` already present, `report-2.pdf` is tried, then `report-3.pdf`, up to n =
  // 9999.
  for (int n = 2; std::filesystem::exists(copy, error) && n < 10000; ++n)
    copy = folder / (stem + "-" + std::to_string(n) + extension);
  // Read through the bounded reader: a regular file within the limit only.
  std::string failure = "no file name";
  if (!file.filename().empty()) {
    auto content = readRegularFile(file, kMaxDocumentFileBytes);
    if (!content) failure = content.error();
    else if (auto written = writeFileAtomically(copy, *content, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write); !written)
      failure = written.error();
    else failure.clear();
  }
  if (!failure.empty()) {
    SystemLog::error("The picked document cannot be copied, the pick is cancelled: " + failure);
    cancel();
    return false;
  }
  Journal::record("pick " + fileName(file));
  // The delegate gets the copy's path, never the picked file's.
  if (auto delegate = delegate_.lock()) delegate->didPickDocumentsAt(*this, {copy});
  // Unlike the image picker, this picker always dismisses itself, with or without a delegate.
  dismiss(true);
  return true;
}

void DocumentPickerViewController::cancel() {
  Journal::record("pick cancelled");
  if (auto delegate = delegate_.lock()) delegate->documentPickerWasCancelled(*this);
  dismiss(true);
}

// --- Document interaction

namespace {

// The preview screen, titled with the file's name.
class DocumentPreviewController : public ViewController {
 public:
  explicit DocumentPreviewController(std::string name) { setTitle(std::move(name)); }
  std::string className() const override { return "DocumentPreview"; }
};

}  // namespace

namespace {
// The controller whose preview last presented successfully; it is cleared when that preview ends
// or that controller is destroyed.
DocumentInteractionController* currentPreview = nullptr;
}  // namespace

DocumentInteractionController::~DocumentInteractionController() {
  if (currentPreview == this) currentPreview = nullptr;
}

DocumentInteractionController* DocumentInteractionController::previewing() { return currentPreview; }

bool DocumentInteractionController::presentOptionsMenu(Rect from, View& in, bool) {
  // The anchor holds either the view and rectangle or the bar item, never both.
  return showMenu({in.weak_from_this(), from, {}});
}

bool DocumentInteractionController::presentOptionsMenu(const std::shared_ptr<BarButtonItem>& from, bool) {
  return showMenu({{}, {}, from});
}

bool DocumentInteractionController::showMenu(PopoverPresentationController anchor) {
  std::error_code error;
  // A missing path or a folder leaves the menu state unchanged and answers false.
  if (!std::filesystem::is_regular_file(url_, error)) return false;
  menuShown_ = true;
  menuAnchor_ = std::move(anchor);
  Journal::record("options menu " + fileName(url_));
  return true;
}

bool DocumentInteractionController::presentPreview(bool animated) {
  std::error_code error;
  auto delegate = delegate_.lock();
  ViewController* from = delegate ? delegate->viewControllerForPreview(*this) : nullptr;
  if (from == nullptr || !std::filesystem::is_regular_file(url_, error)) return false;
  preview_ = std::make_shared<DocumentPreviewController>(fileName(url_));
  from->present(preview_, animated);
  // Presenting can be refused, so success is checked on the root screen; a refused preview is
  // dropped and not recorded as current.
  if (from->rootParent()->presentedViewController() != preview_.get()) {
    preview_.reset();
    return false;
  }
  currentPreview = this;
  return true;
}

void DocumentInteractionController::endPreview() {
  if (!preview_) return;
  // `preview_` is emptied before the dismissal, so `isPreviewing` is already false there and in
  // the delegate callback, and a second `endPreview` returns at once.
  auto preview = std::move(preview_);
  preview_.reset();
  if (currentPreview == this) currentPreview = nullptr;
  Journal::record("end preview " + fileName(url_));
  preview->dismiss(true);
  if (auto delegate = delegate_.lock()) delegate->didEndPreview(*this);
}

// --- Activity sheet

void ActivityViewController::complete(std::optional<std::string> activityType) {
  // A cancel is journaled as "share cancelled".
  Journal::record("share " + activityType.value_or("cancelled"));
  auto handler = handler_;
  dismiss(true, [handler, activityType] {
    // The handler is copied before the sheet closes; `completed` is true exactly when an activity
    // was chosen.
    if (handler) handler(activityType, activityType.has_value());
  });
}

// --- Tooltip

void TooltipView::show(View& in, Rect pointingAt) {
  const Size size = intrinsicContentSize().value_or(Size{});
  // Placed 8 points below the target, padded by 16 and 12: pointing at (10, 20, 100, 30) with a 50
  // × 14 text gives (10, 58, 66, 26).
  setFrame(Rect(pointingAt.origin.x, pointingAt.origin.y + pointingAt.height() + 8, size.width + 16, size.height + 12));
  // Only a tooltip held by a shared pointer can join a view tree.
  if (auto self = weak_from_this().lock()) in.addSubview(std::move(self));
}

void TooltipView::dismiss() { removeFromSuperview(); }

}  // namespace platform
