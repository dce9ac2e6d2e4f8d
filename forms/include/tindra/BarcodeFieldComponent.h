#pragma once
// A one-line text field filled by scanning a code with the camera. `types`
// are the kinds of code the scan screen looks for (MetadataObjectType
// values); `barcodeEditable` says whether the text may also be typed.

#include "platform/media/MetadataObjectType.h"
#include "tindra/FieldComponents.h"

#include <string>
#include <vector>

namespace tindra {

// Every kind a barcode field reads unless told otherwise, in this order.
inline std::vector<std::string> defaultBarcodeTypes() {
  namespace T = platform::MetadataObjectType;
  return {T::aztec, T::code128, T::code39, T::code93, T::dataMatrix, T::ean13,
          T::ean8,  T::itf14,   T::pdf417, T::qr,     T::upce};
}

class BarcodeFieldComponent : public XibComponentType<BarcodeFieldComponent, FieldComponentBase<std::string>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "BarcodeFieldCell";
  const std::vector<std::string>& types() const { return types_; }
  void setTypes(std::vector<std::string> types) { types_ = std::move(types); }
  bool barcodeEditable() const { return barcodeEditable_; }
  void setBarcodeEditable(bool editable) { barcodeEditable_ = editable; }

  // The text is the value, both ways.
  std::optional<std::string> format(const std::string& value) const override { return value; }
  std::optional<std::string> parse(const std::string& text) const override { return text; }

 private:
  std::vector<std::string> types_ = defaultBarcodeTypes();
  bool barcodeEditable_ = true;
};

}  // namespace tindra
