/*
 * Shows one submitted report read-only. On load it fetches the report's data for the chosen
 * details, puts its form on screen, and adds a PDF button only when the answer carries a link. The
 * button leads to openReport, which pushes the document viewer on that link under a file name that
 * reportFileName builds from the report's title and creation date. The fetch callback and the
 * button hold the screen only weakly, so a screen that is already gone is left alone.
 */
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

namespace {

// The title as part of one file name: separators, control characters and
// leading dots replaced by "_", at most 120 bytes, never cutting a character.
std::string fileNamePart(std::string title) {
  // Truncation runs before the replacements; each replacement swaps one byte for one byte, so the
  // length stays within the limit.
  constexpr std::size_t maxBytes = 120;
  if (title.size() > maxBytes) {
    std::size_t end = maxBytes;
    // Back to the first byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
    title.resize(end);
  }
  // Bytes of multi-byte characters are 0x80 or above and pass through unchanged; only ASCII
  // separators, control characters and DEL become "_".
  for (auto& c : title)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  // Only the run of dots at the start is replaced: "../x" becomes ".._x" in the loop above and
  // "___x" here, while "a.b" keeps its dot.
  for (auto& c : title) {
    if (c != '.') break;
    c = '_';
  }
  return title;
}

}  // namespace

std::string reportFileName(const plexa::FormDataDetails* details, std::chrono::system_clock::time_point now) {
  // Without details the name part is "Template"; a title, when present, wins over the template's
  // name.
  const std::string name = fileNamePart(details ? details->title.value_or(details->formTemplate.name) : std::string("Template"));
  const auto date = details ? details->creationDate : now;
  // A fixed POSIX locale and UTC give the same text on every device, e.g. 21:05:00 stays
  // "21:05:00" in 24-hour form; the " +0000" suffix is appended by hand to match UTC.
  const auto written = platform::DateFormatter::withDateFormat("yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC").string(date);
  return "report-" + name + "-" + written + " +0000.pdf";
}

}  // namespace formpreview

// Both constructors take the form service from the facade; the public field can still be replaced
// before the view loads.
FormPreviewViewController::FormPreviewViewController() : formService(plexa::Plexa::formService()) {}

FormPreviewViewController::FormPreviewViewController(std::shared_ptr<tindra::Form> with)
    : tindra::FormViewController(std::move(with)), formService(plexa::Plexa::formService()) {}

void FormPreviewViewController::viewDidLoad() {
  tindra::FormViewController::viewDidLoad();
  auto hud = showLoadingHUD(*view(), true);
  // Without a chosen report there is nothing to fetch: the HUD goes and the screen leaves its
  // navigation stack.
  if (!formDataDetails) {
    hud->hide(true);
    if (auto* navigation = navigationController()) navigation->popViewController(true);
    return;
  }
  // No service: the HUD is hidden and the screen keeps whatever form it was built with.
  if (!formService) return hud->hide(true);
  formService->getFormData(
      formDataDetails->id, tenant, reportName,
      [weak = std::weak_ptr<ViewController>(weak_from_this()), hud](std::expected<plexa::FormData, plexa::ServerError> result) {
        // The HUD is hidden first, even when the screen is already gone.
        hud->hide(true);
        auto self = std::static_pointer_cast<FormPreviewViewController>(weak.lock());
        if (!self) return;
        // A failed fetch shows the error and leaves the screen as it was, with no PDF button.
        if (!result) return showErrorAlert(*self, result.error(), serverErrorTexts());
        // formData keeps the whole answer, so openReport can later read its link.
        self->formData = *result;
        self->setForm(result->form);
        if (auto table = self->tableView()) table->reloadData();
        // No link means no PDF for this report, so no button is added.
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
  // Does nothing until the report has arrived with a link and the screen sits in a navigation
  // stack.
  if (!formData || !formData->link || !navigation) return;
  // The name uses the report's creation date; the clock's time only counts when no details are
  // set.
  const auto name = formpreview::reportFileName(formDataDetails.get(), platform::Clock::current()->now());
  pushFeature(*navigation, Feature::Document{DocumentViewController::Origin::url(*formData->link, name), std::nullopt, tenant}, true);
}

}  // namespace halvane
