/*
 * Runs the reports page. viewDidLoad titles the page and registers the report cell. The two fetch
 * methods feed the paginated base with pages from the form service, one listing the thing's
 * reports and one searching them, and both return nullptr when no form service is set. Each row is
 * built from the registered cell, and selecting a row pushes the form preview. A failed name
 * lookup shows an alert whose action closes the page.
 */
#include "modules/servicebook/ServiceBookTableViewController.h"

#include "Components/Features/Feature.h"
#include "Components/Features/FeatureConfig.h"
#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/servicebook/ServiceBookFormDataTableViewCell.h"
#include "platform/ui/NavigationController.h"
#include "services/form/FormService.h"
#include "services/thing/Thing.h"
#include "services/thing/ThingService.h"

namespace halvane {

void ServiceBookTableViewController::viewDidLoad() {
  PaginedTableViewController::viewDidLoad();
  // A given thingName wins. Otherwise the name is looked up, and only when both a thing service
  // and a thing id are set.
  if (thingName) {
    setTitle(*thingName);
  } else if (thingService && thingId) {
    // Without a thing id there is nothing to name the page after.
    thingService->getThing(*thingId, tenant,
                           [weak = std::weak_ptr<ViewController>(weak_from_this())](
                               std::expected<std::shared_ptr<plexa::Thing>, plexa::ServerError> result) {
                             // The callback holds only a weak reference, so a page closed before
                             // the answer comes back is neither kept alive nor touched. The cast
                             // relies on that reference having come from this page.
                             auto self = std::static_pointer_cast<ServiceBookTableViewController>(weak.lock());
                             if (!self) return;
                             // An error goes to failed. A successful answer with no thing leaves
                             // the title unchanged.
                             if (!result) return self->failed(result.error());
                             if (*result) self->setTitle((*result)->name().value());
                           });
  }
  if (auto table = tableView()) {
    // This identifier must match cellIdentifier and the dequeue in tableView, or rows get no
    // report cell.
    table->register_([] { return std::make_shared<ServiceBookFormDataTableViewCell>(); }, "FormDataCell");
    table->setRowHeight(platform::TableView::automaticDimension);
    // Automatic row height with an estimate of 60 lets each cell size itself from its content.
    table->setEstimatedRowHeight(60);
  }
}

void ServiceBookTableViewController::failed(const plexa::ServerError& error) {
  // The alert's action closes the page. The weak capture keeps the alert from holding the page
  // alive.
  showErrorAlert(*this, error, serverErrorTexts(), [weak = std::weak_ptr<ViewController>(weak_from_this())](platform::AlertAction&) {
    if (auto self = weak.lock()) self->dismiss(true);
  });
}

std::shared_ptr<plexa::Cancellable> ServiceBookTableViewController::fetch(plexa::Page page, FetchCompletion completion) {
  // Without a form service nothing is requested, and the nullptr means there is nothing to cancel.
  if (!formService) return nullptr;
  // A missing thing id is sent as an empty string. The completion is handed to
  // pagined::pageCompletion together with this page's weak reference and the server error texts.
  return formService->getFormDatas(thingId.value_or(""), labels, tenant, page,
                                   pagined::pageCompletion(weak_from_this(), std::move(completion), serverErrorTexts()));
}

std::shared_ptr<plexa::Cancellable> ServiceBookTableViewController::fetch(const std::string& search, plexa::Page page,
                                                                          FetchCompletion completion) {
  if (!formService) return nullptr;
  return formService->findFormDatas(search, thingId.value_or(""), labels, tenant, page,
                                    pagined::pageCompletion(weak_from_this(), std::move(completion), serverErrorTexts()));
}

std::shared_ptr<platform::TableViewCell> ServiceBookTableViewController::tableView(platform::TableView& tableView,
                                                                                   const plexa::FormDataDetails& cellFor,
                                                                                   platform::IndexPath at) {
  // A dequeued cell of any other type is swapped for a blank plain cell rather than being
  // configured.
  auto cell = std::dynamic_pointer_cast<ServiceBookFormDataTableViewCell>(tableView.dequeueReusableCell("FormDataCell", at));
  if (!cell) return std::make_shared<platform::TableViewCell>();
  cell->configure(cellFor);
  return cell;
}

void ServiceBookTableViewController::didSelect(const plexa::FormDataDetails& object, platform::IndexPath) {
  auto* navigation = navigationController();
  // Without a navigation controller a selection does nothing.
  if (!navigation) return;
  // The report is copied into a shared pointer for the preview and sent with a fixed document name
  // and this page's tenant.
  pushFeature(*navigation,
              Feature::FormPreview{std::make_shared<const plexa::FormDataDetails>(object), std::string("report:vextra-form.pdf"), tenant},
              true);
}

}  // namespace halvane
