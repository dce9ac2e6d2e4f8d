#pragma once
// The read-only preview of a submitted report, made in code: the form as it
// was filled in and, when the platform offers the report's PDF, a button
// that opens it in the document viewer.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "services/common/Service.h"
#include "services/form/FormService.h"
#include "tindra/FormViewController.h"

namespace halvane {

class FormPreviewViewController : public tindra::FormViewController {
 public:
  // The facade's form service, tenant automatic.
  FormPreviewViewController();
  // The same with a form shown at once.
  explicit FormPreviewViewController(std::shared_ptr<tindra::Form> with);

  std::shared_ptr<plexa::FormService> formService;
  // The report chosen; none until set.
  std::shared_ptr<const plexa::FormDataDetails> formDataDetails;
  std::optional<std::string> reportName;
  plexa::Tenant tenant = plexa::Tenant::Case::automatic;
  // The report received.
  std::optional<plexa::FormData> formData;

  void viewDidLoad() override;
  // Opens the report's PDF in the document viewer.
  void openReport();
  void shareButtonDidTouch() { openReport(); }
};

namespace formpreview {
// "report-" + the title (else the template's name, else "Template") + "-" +
// the creation date (now without a report) in UTC as "2021-03-04 15:16:17
// +0000" + ".pdf".
std::string reportFileName(const plexa::FormDataDetails* details, std::chrono::system_clock::time_point now);
}  // namespace formpreview

}  // namespace halvane
