#pragma once
// The read-only preview of a submitted form, made in code.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"
#include "services/common/Service.h"

namespace plexa {
struct FormDataDetails;
class FormService;
}  // namespace plexa

namespace halvane {

class FormPreviewViewController : public platform::ViewController {
 public:
  // The facade's form service, tenant automatic.
  FormPreviewViewController();

  std::shared_ptr<plexa::FormService> formService;
  // The submitted form shown; none until set.
  std::shared_ptr<const plexa::FormDataDetails> formDataDetails;
  std::optional<std::string> reportName;
  plexa::Tenant tenant = plexa::Tenant::Case::automatic;
};

}  // namespace halvane
