// The cell classes the nibs name, made known to the nib loader when the
// library is loaded, before any nib is read.

#include "platform/foundation/SystemLog.h"
#include "platform/ui/Nib.h"
#include "tindra/BarcodeFieldCell.h"
#include "tindra/FieldCells.h"
#include "tindra/ImageComponent.h"
#include "tindra/PictureCells.h"
#include "tindra/Select.h"
#include "tindra/SignatureCell.h"
#include "tindra/SimpleCells.h"

#include <memory>

namespace tindra {

// Writes to the system error log when a cell operation runs while the cell has no component of its
// type.
void logMissingComponent(const char* cell, const char* operation) {
  platform::SystemLog::error(std::string(cell) + ": " + operation + " without a component of its type");
}

namespace {

// Each time the nib loader asks for this name, the factory makes a fresh cell of type C.
template <class C>
void registerCellClass(const char* name) {
  platform::Nib::registerClass(name, [] { return std::make_shared<C>(); });
}

// This runs while static variables are set up, so every class is registered before any nib is
// read. Each nib name maps to the class of the same name, and a new cell type is only loadable
// from a nib once it has a line here.
const bool kCellClassesRegistered = [] {
  registerCellClass<BarcodeFieldCell>("BarcodeFieldCell");
  registerCellClass<DatePickerCell>("DatePickerCell");
  registerCellClass<FieldCell>("FieldCell");
  registerCellClass<NumericFieldCell>("NumericFieldCell");
  registerCellClass<DecimalFieldCell>("DecimalFieldCell");
  registerCellClass<DateFieldCell>("DateFieldCell");
  registerCellClass<ImageCell>("ImageCell");
  registerCellClass<ImagePickerCell>("ImagePickerCell");
  registerCellClass<MultipleImagePickerCell>("MultipleImagePickerCell");
  registerCellClass<PickerAddCollectionViewCell>("PickerAddCollectionViewCell");
  registerCellClass<LabelCell>("LabelCell");
  registerCellClass<SelectCell>("SelectCell");
  registerCellClass<SignatureCell>("SignatureCell");
  registerCellClass<SwitchCell>("SwitchCell");
  registerCellClass<TextAreaCell>("TextAreaCell");
  return true;
}();

}  // namespace

}  // namespace tindra
