#include "modules/form/FormPreviewViewController.h"

#include "Components/Features/Feature.h"
#include "Components/Features/FeatureConfig.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/common/LoadingHUD.h"
#include "modules/document/controller/DocumentViewController.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "services/common/Plexa.h"

namespace halvane {

namespace formpreview {

std::string reportFileName(const plexa::FormDataDetails* details, std::chrono::system_clock::time_point now) {
  const std::string name = details ? details->title.value_or(details->formTemplate.name) : std::string("Template");
  const auto date = details ? details->creationDate : now;
  const auto written = platform::DateFormatter::withDateFormat("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC").string(date);
  return "report-" + name + "-" + written + " +0000.pdf";
}

}  // namespace formpreview

FormPreviewViewController::FormPreviewViewController() : formService(plexa::Plexa::formService()) {}

FormPreviewViewController::FormPreviewViewController(std::shared_ptr<tindra::Form> with)
    : tindra::FormViewController(std::move(with)), formService(plexa::Plexa::formService()) {}

void FormPreviewViewController::viewDidLoad() {
  tindra::FormViewController::viewDidLoad();
  auto hud = showLoadingHUD(*view(), true);
  if (!formDataDetails) {
    hud->hide(true);
    if (auto* navigation = navigationController()) navigation->popViewController(true);
    return;
  }
  if (!formService) return hud->hide(true);
  formService->getFormData(
      formDataDetails->id, tenant, reportName,
      [weak = std::weak_ptr<ViewController>(weak_from_this()), hud](std::expected<plexa::FormData, plexa::ServerError> result) {
        hud->hide(true);
        auto self = std::static_pointer_cast<FormPreviewViewController>(weak.lock());
        if (!self) return;
        if (!result) return showErrorAlert(*self, result.error(), serverErrorTexts());
        self->formData = *result;
        self->setForm(result->form);
        if (auto table = self->tableView()) table->reloadData();
        if (!result->link) return;
        auto pdf = std::make_shared<platform::BarButtonItem>("", platform::BarButtonItemStyle::done, [weak](platform::BarButtonItem&) {
          if (auto screen = weak.lock()) static_cast<FormPreviewViewController&>(*screen).shareButtonDidTouch();
        });
        pdf->setImageName("icon_pdf");
        pdf->setAccessibilityIdentifier("form_preview_pdf");
        self->navigationItem().setRightBarButtonItem(pdf);
      });
}

void FormPreviewViewController::openReport() {
  auto* navigation = navigationController();
  if (!formData || !formData->link || !navigation) return;
  const auto name = formpreview::reportFileName(formDataDetails.get(), platform::Clock::current()->now());
  pushFeature(*navigation, Feature::Document{DocumentViewController::Origin::url(*formData->link, name), std::nullopt, tenant}, true);
}

}  // namespace halvane
