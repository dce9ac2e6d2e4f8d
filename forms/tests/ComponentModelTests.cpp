// The picture, signature and barcode component models: their defaults and
// how their values change.

#include "platform/media/Image.h"
#include "tindra/BarcodeFieldComponent.h"
#include "tindra/PictureComponents.h"
#include "tindra/Rules.h"
#include "tindra/SignatureComponent.h"

#include <gtest/gtest.h>

#include <vector>

namespace tindra_component_model_tests {

using namespace tindra;
using Source = platform::ImagePickerControllerSourceType;

// A single opaque pixel, enough to give a picture-valued component a value; value() unwraps the
// result of building it.
platform::Image smallPicture() { return platform::Image::fromRGBA(1, 1, {1, 2, 3, 255}).value(); }

// Fresh components: both pickers offer only the photo library and the list has maxImages 0. The
// barcode field accepts the eleven listed symbologies, is editable and has an empty placeholder,
// and its format and parse hand text back unchanged, spaces included.
TEST(ComponentModels, DefaultsAndIdentifiers) {
  auto single = ImagePickerComponent::make("Photo");
  auto list = MultipleImagePickerComponent::make("Photos");
  auto signature = SignatureComponent::make("Sign");
  auto barcode = BarcodeFieldComponent::make("Code");
  EXPECT_EQ(single->sources(), ImageSources{Source::photoLibrary});
  EXPECT_EQ(list->sources(), ImageSources{Source::photoLibrary});
  EXPECT_EQ(list->maxImages(), 0);
  namespace T = platform::MetadataObjectType;
  EXPECT_EQ(barcode->types(), (std::vector<std::string>{T::aztec, T::code128, T::code39, T::code93, T::dataMatrix, T::ean13,
                                                        T::ean8, T::itf14, T::pdf417, T::qr, T::upce}));
  EXPECT_TRUE(barcode->barcodeEditable());
  EXPECT_EQ(barcode->placeholder(), "");
  EXPECT_EQ(barcode->format("a b").value(), "a b");
  EXPECT_EQ(barcode->parse(" x").value(), " x");
  // Each component reports a reuse identifier equal to the name of its cell type.
  const std::pair<std::shared_ptr<Component>, const char*> cells[] = {
      {single, "ImagePickerCell"}, {list, "MultipleImagePickerCell"}, {signature, "SignatureCell"}, {barcode, "BarcodeFieldCell"}};
  for (const auto& [component, name] : cells) EXPECT_EQ(component->reuseIdentifier(), name);
  // None of the picture-valued components starts with a value.
  EXPECT_FALSE(single->value());
  EXPECT_FALSE(list->value());
  EXPECT_FALSE(signature->value());
}

TEST(ComponentModels, ListChangesRunTheCallbackOncePerChange) {
  const auto first = smallPicture();
  int changes = 0;
  auto list = MultipleImagePickerComponent::make("Photos", std::vector<platform::Image>{first}, {})
                  ->onChange([&](MultipleImagePickerComponent&) { ++changes; });
  // modifyValue edits the held list in place and runs the callback once for the whole edit.
  list->modifyValue([&](auto& value) { value->insert(value->begin(), smallPicture()); });
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(list->value()->size(), 2u);
  // The picture inserted at the front pushes the starting one to the back.
  EXPECT_EQ(list->value()->back(), first);
  EXPECT_TRUE(list->hasChanges());
  // reset brings back the starting one-picture list, and this counts as a second change.
  list->reset();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(*list->value(), std::vector<platform::Image>{first});
}

// A required rule fails on no value and passes once a picture is set. For the list, an empty
// vector fails it just as no value does.
TEST(ComponentModels, RequiredPictureAndSignature) {
  auto signature = SignatureComponent::make("Sign");
  signature->add(RequiredRule<platform::Image>("Sign please"));
  ASSERT_EQ(signature->validate().size(), 1u);
  signature->setValue(smallPicture());
  EXPECT_TRUE(signature->validate().empty());
  auto list = MultipleImagePickerComponent::make("Photos");
  list->add(RequiredRule<std::vector<platform::Image>>("One at least"));
  list->setValue(std::vector<platform::Image>{});
  EXPECT_EQ(list->validate().size(), 1u) << "an empty list is no value";
}

}  // namespace tindra_component_model_tests
