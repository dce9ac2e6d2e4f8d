/*
 * Picture fields: a single-picture cell, a horizontal strip of pictures with an add slot, the
 * strip's item cell, a picker that writes its result into a component or hands it to a callback,
 * and a full-screen preview. Both picture cells offer the component's sources through an action
 * sheet, or open the picker straight away when there is a single source, and they present through
 * the form screen's navigation stack. Callbacks given to pickers, sheets and item cells hold the
 * cell weakly, so a cell freed in the meantime simply ignores them. The cells must be owned by
 * shared pointers, since the weak references are made with shared_from_this.
 */
#include "tindra/PictureCells.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Nib.h"
#include "tindra/FormResources.h"
#include "tindra/FormViewController.h"
#include "tindra/ViewExtensions.h"

#include <utility>
#include <vector>

namespace tindra {

namespace {

using PictureSource = platform::ImagePickerControllerSourceType;

// Where a picture cell opens its sheets, pickers and previews: the
// navigation stack of its form screen, else the form screen itself; none
// outside a form screen.
std::shared_ptr<platform::ViewController> picturePresenter(const BaseCell& cell) {
  const auto screen = cell.formViewController();
  if (!screen) return nullptr;
  if (auto* navigation = screen->navigationController()) return navigation->shared_from_this();
  return screen;
}

const char* pictureSourceKey(PictureSource source) {
  switch (source) {
    case PictureSource::photoLibrary: return "FORM_PICTURE_SELECT_LIBRARY";
    case PictureSource::camera: return "FORM_PICTURE_SELECT_CAMERA";
    case PictureSource::savedPhotosAlbum: return "FORM_PICTURE_SELECT_SAVED";
  }
  // Values outside the three listed sources fall back to the library title.
  return "FORM_PICTURE_SELECT_LIBRARY";
}

// The sheet of `sources` for `cell`, then delete (when `onDelete` is given),
// then cancel. Shown only from a form screen with a table, pointing at the
// cell's accessory view, or at the whole cell without one.
void presentSourceSheet(BaseCell& cell, const std::string& title, const ImageSources& sources,
                        const std::function<void(PictureSource)>& open, const std::function<void()>& onDelete) {
  const auto presenter = picturePresenter(cell);
  const auto screen = cell.formViewController();
  // Nothing is shown without a presenter, a form screen, or a table to anchor the popover to.
  if (!presenter || !screen || !screen->tableView()) return;
  auto sheet = std::make_shared<platform::AlertController>(title, formLocalizedString("FORM_PICTURE_SELECT_SOURCE"),
                                                           platform::AlertControllerStyle::actionSheet);
  // Sources become buttons in the order the component lists them.
  for (const auto source : sources)
    sheet->addAction(std::make_shared<platform::AlertAction>(formLocalizedString(pictureSourceKey(source)),
                                                             platform::AlertActionStyle::default_,
                                                             [open, source](platform::AlertAction&) { open(source); }));
  if (onDelete)
    sheet->addAction(std::make_shared<platform::AlertAction>(formLocalizedString("FORM_PICTURE_SELECT_DELETE"),
                                                             platform::AlertActionStyle::destructive,
                                                             [onDelete](platform::AlertAction&) { onDelete(); }));
  sheet->addAction(std::make_shared<platform::AlertAction>(formLocalizedString("FORM_PICTURE_SELECT_CANCEL"),
                                                           platform::AlertActionStyle::cancel));
  // The anchor rectangle is converted into the table's coordinates, since the table is the
  // popover's source view.
  auto& popover = sheet->popoverPresentationController();
  const auto& table = screen->tableView();
  popover.sourceView = table;
  const auto accessory = cell.accessoryView();
  popover.sourceRect = accessory ? accessory->convert(accessory->bounds(), table.get()) : cell.convert(cell.bounds(), table.get());
  presenter->present(sheet, true);
}

// The alert for a source the device does not offer; true when shown.
bool refuseUnavailableSource(platform::ViewController& presenter, PictureSource source) {
  // For an available source nothing is shown and false is returned, so the caller goes on to open
  // the picker.
  if (platform::ImagePickerController::isSourceTypeAvailable(source)) return false;
  auto alert = std::make_shared<platform::AlertController>(formLocalizedString("FORM_PICTURE_SELECT_ERROR"),
                                                           formLocalizedString("FORM_PICTURE_SELECT_ERROR_UNAVAILABLE"),
                                                           platform::AlertControllerStyle::alert);
  alert->addAction(std::make_shared<platform::AlertAction>(formLocalizedString("FORM_PICTURE_SELECT_OK"),
                                                           platform::AlertActionStyle::default_));
  presenter.present(alert, true);
  return true;
}

// A callback that runs on the cell while it exists.
template <class C, class F>
auto whileAlive(C& cell, F body) {
  // The cell is held weakly, so a pending sheet, picker or button callback does not keep it alive;
  // the body gets the cell first, then the callback's own arguments.
  return [weak = std::weak_ptr<C>(std::static_pointer_cast<C>(cell.shared_from_this())), body](auto&&... arguments) {
    if (const auto strong = weak.lock()) body(*strong, std::forward<decltype(arguments)>(arguments)...);
  };
}

}  // namespace

// --- ImagePickerViewController

void ImagePickerViewController::viewDidLoad() {
  ImagePickerController::viewDidLoad();
  // The picker is its own delegate, set once its view has loaded.
  setDelegate(std::static_pointer_cast<ImagePickerViewController>(shared_from_this()));
}

void ImagePickerViewController::didFinishPickingMediaWithInfo(platform::ImagePickerController&, const platform::ImagePickerInfo& info) {
  const std::optional<platform::Image> picture = info.originalImage;
  // A picker with a component stores the picked picture there before the callback runs, so the
  // callback can read the new value.
  if (component_) component_->setValue(picture);
  if (onImagePicked_) {
    // The callback is copied before the call, so it stays alive even if the call replaces the
    // stored one.
    const auto callback = onImagePicked_;
    callback(picture);
  }
  dismiss(true);
}

// Cancelling dismisses the picker without touching the component or calling the callback.
void ImagePickerViewController::imagePickerControllerDidCancel(platform::ImagePickerController&) { dismiss(true); }

// --- ImagePickerCell

ImagePickerCell::ImagePickerCell() {
  addSubview(componentImageView_);
  addSubview(label_);
  addSubview(addButton_);
}

void ImagePickerCell::setup() {
  EditableCell::setup();
  const auto shown = component();
  if (!shown) return;
  label_->setText(shown->label());
  // The label turns red while the component has validation errors.
  label_->setTextColor(shown->validationErrors().empty() ? platform::SystemColors::secondaryLabel() : platform::SystemColors::red());
  // A picture the component already holds (a restored value) is shown too,
  // not only one picked in this cell.
  showPicture(shown->value());
}

void ImagePickerCell::showPicture(const std::optional<platform::Image>& picture) {
  componentImageView_->setImage(picture);
  const auto shown = component();
  // The add button's visibility follows the component's value rather than the argument; after a
  // pick the two agree, since the picker stores the value before calling back.
  addButton_->setHidden(shown && shown->value().has_value());
}

bool ImagePickerCell::cellCanBecomeFirstResponder() {
  const auto shown = component();
  return shown && shown->editable();
}

// Takes no focus; it only reports whether the field is editable.
bool ImagePickerCell::cellBecomeFirstResponder() { return cellCanBecomeFirstResponder(); }

void ImagePickerCell::didSelect() {
  const auto shown = component();
  if (!shown) return logMissingComponent("ImagePickerCell", "didSelect");
  // The row is deselected first, even when the field is read-only.
  shown->deselect(true);
  if (!shown->editable()) return;
  const bool holdsPicture = shown->value().has_value();
  // One source and no picture opens that source's picker directly; with a picture, the sheet is
  // shown even for a single source so that delete is offered. With camera only, for example, an
  // empty field opens the camera, while a filled field shows camera, delete and cancel.
  if (shown->sources().size() == 1 && !holdsPicture) return openPicker(shown->sources().front());
  std::function<void()> onDelete;
  if (holdsPicture) onDelete = whileAlive(*this, [](ImagePickerCell& cell) { cell.deletePicture(); });
  presentSourceSheet(*this, shown->label(), shown->sources(),
                     whileAlive(*this, [](ImagePickerCell& cell, PictureSource source) { cell.openPicker(source); }), onDelete);
}

void ImagePickerCell::openPicker(PictureSource source) {
  const auto presenter = picturePresenter(*this);
  if (!presenter || refuseUnavailableSource(*presenter, source)) return;
  // A new picker is made each time and linked to the component, so the picked picture is stored
  // there.
  auto picker = std::make_shared<ImagePickerViewController>();
  picker->setSourceType(source);
  picker->setComponent(component());
  picker->setOnImagePicked(
      whileAlive(*this, [](ImagePickerCell& cell, const std::optional<platform::Image>& picture) { cell.showPicture(picture); }));
  presenter->present(picker, true);
}

void ImagePickerCell::deletePicture() {
  // The value becomes absent rather than an empty picture, and the add button comes back.
  if (const auto shown = component()) shown->setValue(std::nullopt);
  componentImageView_->setImage(std::nullopt);
  addButton_->setHidden(false);
}

void ImagePickerCell::layoutSubviews() {
  EditableCell::layoutSubviews();
  // Applied after the base layout has run, on each layout pass.
  applyRoundButtonStyle(*addButton_);
}

// --- PickerAddCollectionViewCell

PickerAddCollectionViewCell::PickerAddCollectionViewCell() {
  addSubview(imageView_);
  addSubview(addButton_);
  addSubview(deleteButton_);
  // Tapping delete hands this item cell to the stored callback; the callback is copied first, so
  // it survives if the call replaces it.
  deleteButton_->addTarget(this, "deleteButtonClicked", platform::ControlEvent::touchUpInside, [this](platform::Control&) {
    if (!onDeleteButtonClicked_) return;
    const auto callback = onDeleteButtonClicked_;
    callback(*this);
  });
}

void PickerAddCollectionViewCell::configure(const std::optional<platform::Image>& image, bool editable) {
  addButton_->setBackgroundColor(platform::Color{0, 171.0 / 255, 190.0 / 255, 1});
  imageView_->setImage(image);
  // An item with an image shows its delete button, and one without an image shows only the add
  // button. Delete is enabled only for editable fields.
  addButton_->setHidden(image.has_value());
  deleteButton_->setHidden(!image.has_value());
  if (image) deleteButton_->setEnabled(editable);
}

void PickerAddCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  applyRoundButtonStyle(*addButton_);
  applyRoundButtonStyle(*deleteButton_);
}

// --- MultipleImagePickerCell

MultipleImagePickerCell::MultipleImagePickerCell() {
  platform::CollectionViewFlowLayout layout;
  // Items are 128 by 178 in a horizontally scrolling strip; sizeForItemAt reports the same size.
  layout.itemSize = {128, 178};
  layout.scrollDirection = platform::CollectionViewScrollDirection::horizontal;
  collectionView_ = std::make_shared<platform::CollectionView>(platform::Rect(0, 30, 375, 178), layout);
  // Item cells come from the engine's nib, registered under their own reuse identifier.
  collectionView_->register_(formNib(PickerAddCollectionViewCell::reuseIdentifier), PickerAddCollectionViewCell::reuseIdentifier);
  collectionView_->setBounces(true);
  addSubview(label_);
  addSubview(collectionView_);
}

void MultipleImagePickerCell::setup() {
  EditableCell::setup();
  const auto shown = component();
  if (!shown) return;
  // Taken here rather than at creation: the cell is shared only once made.
  const auto self = std::static_pointer_cast<MultipleImagePickerCell>(shared_from_this());
  collectionView_->setDataSource(std::weak_ptr<platform::CollectionViewDataSource>(self));
  collectionView_->setDelegate(std::weak_ptr<platform::CollectionViewDelegate>(self));
  // A list without pictures is shown as empty but left as it is: showing a
  // field is no change of the form.
  collectionView_->reloadData();
  // Read-only fields get a gray background.
  collectionView_->setBackgroundColor(shown->editable() ? platform::SystemColors::secondarySystemGroupedBackground()
                                                        : platform::SystemColors::systemGray5());
  showFieldLabel(*label_, *shown);
}

bool MultipleImagePickerCell::canAddPicture() const {
  const auto shown = component();
  if (!shown || !shown->editable()) return false;
  // A maximum of 0 means no limit. With a maximum of 3, three pictures hide the add slot and two
  // keep it.
  if (shown->maxImages() == 0) return true;
  const auto count = static_cast<std::int64_t>(shown->value() ? shown->value()->size() : 0);
  return count < shown->maxImages();
}

std::optional<std::size_t> MultipleImagePickerCell::pictureIndex(int item) const {
  // While the add slot is shown it is item 0 and pictures start at item 1: item 0 maps to nothing
  // and item 2 to picture 1. Without the slot, items and pictures share the same indexes.
  const int index = canAddPicture() ? item - 1 : item;
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

int MultipleImagePickerCell::numberOfItemsInSection(platform::CollectionView&, int) {
  const auto shown = component();
  const auto count = shown && shown->value() ? static_cast<int>(shown->value()->size()) : 0;
  // Three pictures with room for more give four items.
  return count + (canAddPicture() ? 1 : 0);
}

std::shared_ptr<platform::CollectionViewCell> MultipleImagePickerCell::cellForItemAt(platform::CollectionView& collectionView,
                                                                                     platform::IndexPath indexPath) {
  auto item = collectionView.dequeueReusableCell(PickerAddCollectionViewCell::reuseIdentifier, indexPath);
  auto* picture = dynamic_cast<PickerAddCollectionViewCell*>(item.get());
  // An item of another type is returned as dequeued, without configuration.
  if (!picture) return item;
  const auto shown = component();
  const auto index = pictureIndex(indexPath.item());
  // The add slot, and any item past the end of the list, is shown as an empty, editable item.
  if (!index || !shown || !shown->value() || *index >= shown->value()->size())
    picture->configure(std::nullopt, true);
  else
    picture->configure((*shown->value())[*index], shown->editable());
  // The delete callback is set again on every dequeue, so a reused item always points back at this
  // cell.
  picture->setOnDeleteButtonClicked(
      whileAlive(*this, [](MultipleImagePickerCell& cell, PickerAddCollectionViewCell& item) { cell.deletePicture(item); }));
  return item;
}

std::optional<platform::Size> MultipleImagePickerCell::sizeForItemAt(platform::CollectionView&, platform::IndexPath) {
  return platform::Size{128, 178};
}

void MultipleImagePickerCell::didSelectItemAt(platform::CollectionView&, platform::IndexPath indexPath) {
  const auto index = pictureIndex(indexPath.item());
  // Tapping the add slot behaves like selecting the row; tapping a picture opens its preview.
  if (!index) return didSelect();
  const auto shown = component();
  if (!shown || !shown->value() || *index >= shown->value()->size()) return;
  showPreview((*shown->value())[*index]);
}

void MultipleImagePickerCell::didSelect() {
  const auto shown = component();
  if (!shown) return logMissingComponent("MultipleImagePickerCell", "didSelect");
  shown->deselect(true);
  // A read-only or full strip does nothing on selection, and the sheet offers no delete, since
  // pictures are deleted from their own items.
  if (!shown->editable() || !canAddPicture()) return;
  if (shown->sources().size() == 1) return openPicker(shown->sources().front());
  presentSourceSheet(*this, shown->label(), shown->sources(),
                     whileAlive(*this, [](MultipleImagePickerCell& cell, PictureSource source) { cell.openPicker(source); }), {});
}

void MultipleImagePickerCell::openPicker(PictureSource source) {
  const auto presenter = picturePresenter(*this);
  if (!presenter || refuseUnavailableSource(*presenter, source)) return;
  // One picker is reused; its component is cleared so it does not write a single picture over the
  // list, which is updated through the callback instead.
  picker_->setSourceType(source);
  picker_->setComponent(nullptr);
  picker_->setOnImagePicked(whileAlive(
      *this, [](MultipleImagePickerCell& cell, const std::optional<platform::Image>& picture) { cell.pictureWasPicked(picture); }));
  presenter->present(picker_, true);
}

void MultipleImagePickerCell::pictureWasPicked(const std::optional<platform::Image>& picture) {
  if (!picture) return;
  const auto shown = component();
  if (!shown) return;
  shown->modifyValue([&](std::optional<std::vector<platform::Image>>& pictures) {
    if (!pictures) pictures.emplace();
    // A new picture goes to the front, right after the add slot; the first picture creates the
    // list.
    pictures->insert(pictures->begin(), *picture);
  });
  collectionView_->reloadData();
}

void MultipleImagePickerCell::showPreview(const platform::Image& image) {
  const auto presenter = picturePresenter(*this);
  if (!presenter) return;
  // The preview loads its nib from the same bundle the engine's other nibs come from.
  auto preview = std::make_shared<ImagePreviewViewController>("ImagePreviewViewController", formNib("ImagePreviewViewController").bundle);
  preview->setImage(image);
  presenter->present(preview, true);
}

void MultipleImagePickerCell::deletePicture(PickerAddCollectionViewCell& cell) {
  // The item's position is asked of the collection view at tap time, since reused items carry no
  // index of their own.
  const auto path = collectionView_->indexPath(cell);
  if (!path) return;
  const auto index = pictureIndex(path->item());
  const auto shown = component();
  if (!index || !shown || !shown->value() || *index >= shown->value()->size()) return;
  // A list emptied is no list again, as before its first picture, unless
  // the field started with an empty one.
  const bool emptyByDefault = shown->defaultValue() && shown->defaultValue()->empty();
  shown->modifyValue([&](std::optional<std::vector<platform::Image>>& pictures) {
    pictures->erase(pictures->begin() + static_cast<std::ptrdiff_t>(*index));
    if (pictures->empty() && !emptyByDefault) pictures.reset();
  });
  collectionView_->reloadData();
}

// --- ImagePreviewViewController

ImagePreviewViewController::ImagePreviewViewController(std::string nibName, std::shared_ptr<const platform::Bundle> bundle)
    : nibName_(std::move(nibName)), bundle_(std::move(bundle)) {}

void ImagePreviewViewController::loadView() {
  const auto bundle = bundle_ ? bundle_ : platform::Bundle::main();
  auto contents = platform::Nib::instantiate(nibName_, *bundle);
  // A nib that cannot be loaded falls back to the base view.
  if (!contents) return ViewController::loadView();
  setView(contents->root);
  // Outlets are looked up by name; a missing outlet, or one of another type, leaves the member
  // null for viewDidLoad to fill.
  const auto outlet = [&](const char* name) {
    const auto found = contents->outlets.find(name);
    return found == contents->outlets.end() ? nullptr : found->second;
  };
  closeButton_ = std::dynamic_pointer_cast<platform::Button>(outlet("closeButton"));
  imageView_ = std::dynamic_pointer_cast<platform::ImageView>(outlet("imageView"));
}

void ImagePreviewViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // A nib without the outlets still gets a picture and a way out.
  if (!imageView_) {
    imageView_ = std::make_shared<platform::ImageView>(view()->bounds());
    view()->addSubview(imageView_);
  }
  if (!closeButton_) {
    // The fallback close button sits at the top left and is 44 by 44.
    closeButton_ = std::make_shared<platform::Button>(platform::Rect(16, 60, 44, 44));
    view()->addSubview(closeButton_);
  }
  imageView_->setImage(image_);
  applyRoundButtonStyle(*closeButton_);
  closeButton_->addTarget(this, "closeButtonDidTouch", platform::ControlEvent::touchUpInside,
                          [this](platform::Control&) { dismiss(true); });
}

// Any touch on the preview dismisses it, as does the close button.
void ImagePreviewViewController::touchesBegan(const std::vector<platform::Touch>&) { dismiss(true); }

}  // namespace tindra
