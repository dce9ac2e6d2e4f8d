#pragma once
// What the form screen tests stand on: the screen fixture of the platform,
// plus a resource folder holding a "Tindra.bundle" with the nibs the test
// names and English texts.

#include "platform/media/Image.h"
#include "platform/testing/ScreenFixture.h"
#include "platform/ui/Window.h"
#include "tindra/FormResources.h"
#include "tindra/FormViewController.h"

#include <filesystem>
#include <fstream>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tindra::test {

class FormFixture : public platform::test::ScreenFixture {
 public:
  // `nibs` maps nib names to the class each names; `strings` are the texts.
  explicit FormFixture(const std::map<std::string, std::string>& nibs,
                       const std::map<std::string, std::string>& strings = {{"FORM_PICTURE_SELECT_ERROR", "Error"},
                                                                            {"FORM_PICTURE_SELECT_OK", "OK"}}) {
    const auto bundle = home() / "lib" / "Tindra.bundle";
    std::filesystem::create_directories(bundle / "nibs");
    std::filesystem::create_directories(bundle / "strings" / "en");
    for (const auto& [name, cls] : nibs) std::ofstream(bundle / "nibs" / (name + ".nib")) << R"({"class": ")" << cls << R"("})";
    std::ofstream out(bundle / "strings" / "en" / "Localizable.json");
    out << "{";
    bool first = true;
    for (const auto& [key, text] : strings) {
      out << (first ? "" : ",") << '"' << key << "\": \"" << text << '"';
      first = false;
    }
    out << "}";
    setFormResourceFolderForTesting(home() / "lib");
  }
  ~FormFixture() { setFormResourceFolderForTesting(std::nullopt); }

  // The form in a navigation wrapper as the window's root, laid out.
  std::shared_ptr<TindraViewController> showForm(const std::shared_ptr<Form>& form) {
    auto screen = std::make_shared<TindraViewController>(form);
    show(screen);
    settle();
    window()->layoutIfNeeded();
    return screen;
  }
};

// A picture of one colour, made in the test.
inline platform::Image solidPicture(int width, int height, std::uint8_t shade) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, shade);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return platform::Image::fromRGBA(width, height, std::move(rgba)).value();
}

// `picture` written as a PNG file at `path`; the path as text.
inline std::string writePictureFile(const std::filesystem::path& path, const platform::Image& picture) {
  const auto bytes = picture.pngData().value();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Each engine cell's nib naming its own class.
inline std::map<std::string, std::string> engineNibs() {
  std::map<std::string, std::string> nibs;
  for (const char* name : {"FieldCell", "NumericFieldCell", "DecimalFieldCell", "DateFieldCell", "DatePickerCell", "SwitchCell",
                           "TextAreaCell", "LabelCell", "SelectCell", "ImagePickerCell", "MultipleImagePickerCell", "SignatureCell", "BarcodeFieldCell", "ImageCell"})
    nibs[name] = name;
  nibs["PickerAddCell"] = "PickerAddCollectionViewCell";
  nibs["ImagePreviewViewController"] = "View";
  return nibs;
}

}  // namespace tindra::test
