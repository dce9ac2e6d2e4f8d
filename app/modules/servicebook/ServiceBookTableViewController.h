#pragma once
// The reports page of the service book: the reports submitted for one thing,
// newest first, a page of 50 at a time, in sections by how recent they are.
// A report opens read-only in the form preview.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/common/PaginedTableViewController.h"
#include "modules/servicebook/ServiceBookSection.h"
#include "services/common/Service.h"

namespace plexa {
class FormService;
class ThingService;
}  // namespace plexa

namespace halvane {

class ServiceBookTableViewController : public PaginedTableViewController<ServiceBookSection> {
 public:
  using PaginedTableViewController::tableView;

  std::shared_ptr<plexa::FormService> formService;
  std::shared_ptr<plexa::ThingService> thingService;
  std::optional<std::string> thingId;
  std::optional<std::string> thingName;
  plexa::Tenant tenant = plexa::Tenant::Case::automatic;
  std::optional<std::vector<std::string>> labels;

  bool isSearchEnabled() const override { return false; }
  void viewDidLoad() override;
  std::shared_ptr<plexa::Cancellable> fetch(plexa::Page page, FetchCompletion completion) override;
  std::shared_ptr<plexa::Cancellable> fetch(const std::string& search, plexa::Page page, FetchCompletion completion) override;
  std::string cellIdentifier(platform::IndexPath) override { return "FormDataCell"; }
  std::shared_ptr<platform::TableViewCell> tableView(platform::TableView& tableView, const plexa::FormDataDetails& cellFor,
                                                     platform::IndexPath at) override;
  void didSelect(const plexa::FormDataDetails& object, platform::IndexPath at) override;
  void doneButtonDidTouch() { dismiss(true); }

 private:
  void failed(const plexa::ServerError& error);
};

}  // namespace halvane
