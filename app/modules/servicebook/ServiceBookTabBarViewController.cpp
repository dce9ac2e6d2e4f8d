/*
 * Sets up the service book's two tab pages once the base container has made them. The reports page
 * gets the form and thing services, the thing, its name, the form labels and a tenant. The
 * documents page gets a store service, the thing's folder, the asset-document bucket and the
 * tenant string as given. The folder comes from documentsFolder, and an id that would name another
 * folder leaves the documents tab with no store at all.
 */
#include "modules/servicebook/ServiceBookTabBarViewController.h"

#include "modules/folder/controller/FolderTableViewController.h"
#include "modules/servicebook/ServiceBookTableViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextCase.h"
#include "services/common/Plexa.h"

namespace halvane {

namespace servicebook {

std::optional<std::string> documentsFolder(const std::optional<std::string>& thingId) {
  // A missing id is handled as an empty one and still yields a folder.
  const std::string id = thingId.value_or("");
  // Any '/' or '\\' in the id gives no folder. An id such as "ab12" gives "/ab12/".
  if (id.find_first_of("/\\") != std::string::npos) return std::nullopt;
  return "/" + id + "/";
}

}  // namespace servicebook

std::vector<std::string> ServiceBookTabBarViewController::tabTitles() const {
  const auto& bundle = *platform::Bundle::main();
  return {platform::uppercased(bundle.localizedString("LOGBOOK_REPORTS_TAB")),
          platform::uppercased(bundle.localizedString("LOGBOOK_DOCUMENTS_TAB"))};
}

void ServiceBookTabBarViewController::viewDidLoad() {
  TopTabBarViewController::viewDidLoad();
  // Only the first page that is a ServiceBookTableViewController is set up; the break stops the
  // search there.
  for (const auto& page : tabs) {
    if (auto reports = std::dynamic_pointer_cast<ServiceBookTableViewController>(page)) {
      reports->formService = plexa::Plexa::formService();
      reports->thingService = plexa::Plexa::thingService();
      reports->thingId = thingId;
      reports->thingName = thingName;
      reports->labels = labels;
      // A tenant string becomes a custom tenant. Without one the reports page gets the automatic
      // case.
      reports->tenant = tenant ? plexa::Tenant::custom(*tenant) : plexa::Tenant(plexa::Tenant::Case::automatic);
      break;
    }
  }
  for (const auto& page : tabs) {
    if (auto documents = std::dynamic_pointer_cast<FolderTableViewController>(page)) {
      // An id that would list another folder leaves the tab without a store:
      // it lists nothing.
      const auto folder = servicebook::documentsFolder(thingId);
      documents->storeService = folder ? plexa::Plexa::storeService() : nullptr;
      documents->within = folder;
      documents->bucket = plexa::Bucket(plexa::Bucket::Case::assetDocument);
      documents->tenant = tenant;
      break;
    }
  }
  // Without a thingName the container's title is left as it is.
  if (thingName) setTitle(*thingName);
}

}  // namespace halvane
