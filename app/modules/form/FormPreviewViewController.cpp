#include "modules/form/FormPreviewViewController.h"

#include "services/common/Plexa.h"

namespace halvane {

FormPreviewViewController::FormPreviewViewController() : formService(plexa::Plexa::formService()) {}

}  // namespace halvane
