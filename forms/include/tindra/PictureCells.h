#pragma once
// The cells of the picture fields, the image picker they open, the items of
// the picture list and the screen that previews one picture.

#include "platform/media/Image.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Pickers.h"
#include "tindra/Cell.h"
#include "tindra/PictureComponents.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Bundle;
}

namespace tindra {

// The image picker as the picture fields use it: its own delegate once
// loaded. A pick stores the full, unedited picture in `component` (when
// set) through the value setter, then calls `onImagePicked`, then closes.
class ImagePickerViewController : public platform::ImagePickerController, public platform::ImagePickerControllerDelegate {
 public:
  using PickedCallback = std::function<void(std::optional<platform::Image>)>;

  const std::shared_ptr<ImagePickerComponent>& component() const { return component_; }
  void setComponent(std::shared_ptr<ImagePickerComponent> component) { component_ = std::move(component); }
  const PickedCallback& onImagePicked() const { return onImagePicked_; }
  void setOnImagePicked(PickedCallback callback) { onImagePicked_ = std::move(callback); }

  void viewDidLoad() override;
  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker, const platform::ImagePickerInfo& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
  std::string className() const override { return "ImagePickerViewController"; }

 private:
  std::shared_ptr<ImagePickerComponent> component_;
  PickedCallback onImagePicked_;
};

class ImagePickerCell : public EditableCell<ImagePickerComponent> {
 public:
  ImagePickerCell();
  const std::shared_ptr<platform::ImageView>& componentImageView() const { return componentImageView_; }
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }

  // A new picker for `source`, or the error alert when the source is not
  // available; presented through the form screen holding the cell.
  virtual void openPicker(platform::ImagePickerControllerSourceType source);

  // Shows the picture the component holds (none: the add button).
  void setup() override;
  bool cellCanBecomeFirstResponder() override;
  bool cellBecomeFirstResponder() override;
  // One source and no picture: the picker at once; otherwise the sheet of
  // sources, with delete when there is a picture.
  void didSelect() override;
  void layoutSubviews() override;

 private:
  void showPicture(const std::optional<platform::Image>& picture);
  void deletePicture();

  std::shared_ptr<platform::ImageView> componentImageView_ = std::make_shared<platform::ImageView>();
  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::Button> addButton_ = std::make_shared<platform::Button>();
};

// One item of the picture list: the add item, or one picture with its
// delete button.
class PickerAddCollectionViewCell : public platform::CollectionViewCell {
 public:
  static constexpr const char* reuseIdentifier = "PickerAddCell";
  using DeleteCallback = std::function<void(PickerAddCollectionViewCell&)>;

  PickerAddCollectionViewCell();
  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::Button>& addButton() const { return addButton_; }
  const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }
  const DeleteCallback& onDeleteButtonClicked() const { return onDeleteButtonClicked_; }
  void setOnDeleteButtonClicked(DeleteCallback callback) { onDeleteButtonClicked_ = std::move(callback); }

  // With a picture: the picture and a delete button enabled when
  // `editable`; without one: the add button.
  void configure(const std::optional<platform::Image>& image, bool editable);
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ImageView> imageView_ = std::make_shared<platform::ImageView>();
  std::shared_ptr<platform::Button> addButton_ = std::make_shared<platform::Button>();
  std::shared_ptr<platform::Button> deleteButton_ = std::make_shared<platform::Button>();
  DeleteCallback onDeleteButtonClicked_;
};

class MultipleImagePickerCell : public EditableCell<MultipleImagePickerComponent>,
                                public platform::CollectionViewDataSource,
                                public platform::CollectionViewDelegate {
 public:
  MultipleImagePickerCell();
  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::CollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<ImagePickerViewController>& picker() const { return picker_; }

  virtual void openPicker(platform::ImagePickerControllerSourceType source);
  // Editable and below `maxImages` (0: no limit; negative: never).
  bool canAddPicture() const;
  // The preview screen for `image`, presented through the form screen.
  void showPreview(const platform::Image& image);
  // Removes the picture of `cell`'s item.
  void deletePicture(PickerAddCollectionViewCell& cell);

  // A list without a value becomes empty (through the setter).
  void setup() override;
  void didSelect() override;

  int numberOfItemsInSection(platform::CollectionView& collectionView, int section) override;
  std::shared_ptr<platform::CollectionViewCell> cellForItemAt(platform::CollectionView& collectionView,
                                                              platform::IndexPath indexPath) override;
  std::optional<platform::Size> sizeForItemAt(platform::CollectionView&, platform::IndexPath) override;
  void didSelectItemAt(platform::CollectionView& collectionView, platform::IndexPath indexPath) override;

 private:
  // The picture shown by item `item`; none for the add item.
  std::optional<std::size_t> pictureIndex(int item) const;
  void pictureWasPicked(const std::optional<platform::Image>& picture);

  std::shared_ptr<platform::Label> label_ = std::make_shared<platform::Label>();
  std::shared_ptr<platform::CollectionView> collectionView_;
  std::shared_ptr<ImagePickerViewController> picker_ = std::make_shared<ImagePickerViewController>();
};

// One picture over the whole screen, from the nib "ImagePreviewViewController";
// the close button or any touch closes it.
class ImagePreviewViewController : public platform::ViewController {
 public:
  // init(nibName:bundle:): the nib is read when the view loads.
  ImagePreviewViewController(std::string nibName, std::shared_ptr<const platform::Bundle> bundle);
  const std::shared_ptr<platform::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<platform::ImageView>& imageView() const { return imageView_; }
  const std::optional<platform::Image>& image() const { return image_; }
  void setImage(std::optional<platform::Image> image) { image_ = std::move(image); }

  void loadView() override;
  void viewDidLoad() override;
  void touchesBegan(const std::vector<platform::Touch>& touches) override;
  std::string className() const override { return "ImagePreviewViewController"; }

 private:
  std::string nibName_;
  std::shared_ptr<const platform::Bundle> bundle_;
  std::shared_ptr<platform::Button> closeButton_;
  std::shared_ptr<platform::ImageView> imageView_;
  std::optional<platform::Image> image_;
};

}  // namespace tindra
