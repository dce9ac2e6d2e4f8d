/*
 * Lists thing shapes page by page with filters and sorts, and on a tap offers to create a thing
 * from the shape and pair it. The base paginated controller calls fetch with a page, filters and
 * sorts; fetch turns them into one API query and passes the answer to the shared page completion.
 * Rows reuse the thing row cell, with the external id on the second line. A successful create
 * dismisses the whole presentation, and only then hands the new thing to the delegate.
 */
#include "modules/thing/ThingShapesTableViewController.h"

#include <utility>

#include "modules/common/ErrorAlert.h"
#include "modules/common/ErrorTexts.h"
#include "modules/thing/ThingShapesFilterViewController.h"
#include "platform/foundation/StringFormat.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "services/api/ThingAPI.h"
#include "services/common/ServerError.h"
#include "services/thing/Thing.h"
#include "services/thing/ThingShapeService.h"

namespace halvane {

namespace {

}  // namespace

ThingShapeTableViewCell::ThingShapeTableViewCell(std::string reuseIdentifier) : ThingTableViewCell(std::move(reuseIdentifier)) {
  // The inherited second-line label is reused as the external-id label; only its accessibility
  // identifier changes.
  externalIdLabel = uniqueIdLabel;
  if (auto label = externalIdLabel.lock()) label->setAccessibilityIdentifier("externalIdLabel");
}

std::optional<std::string> ThingShapeTableViewCell::secondLine(const plexa::Thing& shape) const { return shape.externalId(); }

ThingShapesTableViewController::ThingShapesTableViewController() = default;

void ThingShapesTableViewController::closeButtonDidTouch() { dismiss(true); }

void ThingShapesTableViewController::loadView() {
  FiltrablePaginedTableViewController::loadView();
  if (auto table = tableView())
    thinglists::registerRowCell(*table, storyboard(), ThingShapeTableViewCell::reuseIdentifier,
                                [] { return std::make_shared<ThingShapeTableViewCell>(); });
  // The close action holds the list weakly, so the bar item does not keep it alive.
  std::weak_ptr<ThingShapesTableViewController> weak = std::static_pointer_cast<ThingShapesTableViewController>(shared_from_this());
  thinglists::addCloseItem(*this, [weak] {
    if (auto list = weak.lock()) list->closeButtonDidTouch();
  });
}

void ThingShapesTableViewController::viewDidLoad() {
  // The workspace filter is set before the base setup runs. Without a workspace the list has no
  // default filter.
  if (workspace) setDefaultFilters({plexa::ThingFilter({.workspace = *workspace})});
  FiltrablePaginedTableViewController::viewDidLoad();
  setTitle(localized("THING_SHAPES_TITLE"));
  thinglists::dropCloseItemWhenPushed(*this);
}

std::shared_ptr<plexa::Cancellable> ThingShapesTableViewController::fetch(plexa::Page page, const plexa::ThingFilter& filters,
                                                                          const std::vector<plexa::ThingShapeSort>& sorts,
                                                                          FetchCompletion completion) {
  // Without the service no request starts, and null is returned in place of a cancellable.
  if (!thingShapeService) return nullptr;
  std::vector<plexa::ThingAPI::ThingShapeSort> querySorts;
  // Sorts are converted to their API form in order, so two chosen sorts give two query sorts in
  // the same order.
  for (const auto& sort : sorts) querySorts.push_back(sort.sort());
  const plexa::ThingAPI::ThingShapeQuery query(plexa::ThingAPI::Pagination(page.start(), page.count()), filters.toApiThingShapeFilter(),
                                               std::move(querySorts));
  // The page completion gets the list only weakly, along with the server error texts for failures.
  return thingShapeService->getThingShapes(query, tenant,
                                           pagined::pageCompletion(weak_from_this(), std::move(completion), serverErrorTexts()));
}

std::shared_ptr<FilterViewController<plexa::ThingFilter>> ThingShapesTableViewController::filterViewController() {
  // A fresh filter form is built each time one is asked for.
  return std::make_shared<ThingShapesFilterViewController>();
}

std::shared_ptr<SortViewController<plexa::ThingShapeSort>> ThingShapesTableViewController::sortViewController() {
  return std::make_shared<SortViewController<plexa::ThingShapeSort>>(thinglists::sortTitle(), std::nullopt,
                                                                      platform::AlertControllerStyle::actionSheet);
}

std::string ThingShapesTableViewController::cellIdentifier(platform::IndexPath) { return ThingShapeTableViewCell::reuseIdentifier; }

std::shared_ptr<platform::TableViewCell> ThingShapesTableViewController::tableView(platform::TableView& table,
                                                                                    const std::shared_ptr<plexa::Thing>& shape,
                                                                                    platform::IndexPath at) {
  return thinglists::row(*this, table, ThingShapeTableViewCell::reuseIdentifier, shape, at);
}

// Asks before creating; only Yes acts. Its action holds the list weakly, so a closed list creates
// nothing.
void ThingShapesTableViewController::didSelect(const std::shared_ptr<plexa::Thing>& shape, platform::IndexPath) {
  if (!shape) return;
  const std::vector<platform::FormatArgument> arguments{shape->name().value()};
  auto alert = std::make_shared<platform::AlertController>(localized("THINGS_CREATE_AND_PAIR_TITLE"),
                                                           platform::formatString(localized("THINGS_CREATE_AND_PAIR_MESSAGE"), arguments),
                                                           platform::AlertControllerStyle::alert);
  std::weak_ptr<ThingShapesTableViewController> weak = std::static_pointer_cast<ThingShapesTableViewController>(shared_from_this());
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_YES_BUTTON"), platform::AlertActionStyle::default_,
                                                           [weak, shape](platform::AlertAction&) {
                                                             if (auto list = weak.lock()) list->createThingAndPair(shape);
                                                           }));
  alert->addAction(std::make_shared<platform::AlertAction>(localized("COMMON_DIALOG_NO_BUTTON"), platform::AlertActionStyle::cancel));
  present(alert, true);
}

void ThingShapesTableViewController::createThingAndPair(const std::shared_ptr<plexa::Thing>& shape) {
  // Needs a workspace, the service and a shape; without any of them, Yes does nothing.
  if (!workspace || !thingShapeService || !shape) return;
  std::weak_ptr<ThingShapesTableViewController> weak = std::static_pointer_cast<ThingShapesTableViewController>(shared_from_this());
  thingShapeService->createThingFromShapeAndPair(
      *shape, pairingVxcode, *workspace, tenant, [weak](std::expected<std::shared_ptr<plexa::Thing>, plexa::ServerError> result) {
        auto list = weak.lock();
        if (!list) return;
        // A failure leaves the list open with an error alert.
        if (!result) return showErrorAlert(*list, result.error(), serverErrorTexts());
        auto created = std::move(*result);
        // The whole presentation closes: the list's navigation screen when
        // it was presented, else what the list presents from.
        platform::ViewController* presenting = list->navigationController();
        if (!presenting) presenting = list.get();
        // The delegate hears of the new thing only after the dismissal ends, and only if the list
        // still exists then.
        presenting->dismiss(true, [weak, created] {
          auto closed = weak.lock();
          if (!closed) return;
          if (auto receiver = closed->delegate.lock()) receiver->thingViewController(*closed, created, true);
        });
      });
}

}  // namespace halvane
