#pragma once
// A handwritten signature: its value is the picture of the drawing, made
// again, whole, after every finished stroke.

#include "platform/media/Image.h"
#include "tindra/ComponentType.h"
#include "tindra/Editable.h"
#include "tindra/FormResources.h"

namespace tindra {

class SignatureComponent : public XibComponentType<SignatureComponent, BaseEditable<platform::Image>> {
 public:
  using XibComponentType::XibComponentType;
  static constexpr const char* cellName = "SignatureCell";
};

}  // namespace tindra
