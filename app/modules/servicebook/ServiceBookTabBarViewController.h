#pragma once
// The service book of one thing: a top tab container whose pages are the
// reports submitted for the thing and the thing's folder of documents.
// First child of the navigation screen that storyboard "Servicebook" starts
// with; presented modally.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/common/controller/tabs/TopTabBarViewController.h"

namespace plexa {
class FormService;
class ThingService;
}  // namespace plexa

namespace halvane {

class ServiceBookTabBarViewController : public TopTabBarViewController {
 public:
  std::shared_ptr<plexa::FormService> formService;
  std::shared_ptr<plexa::ThingService> thingService;
  std::optional<std::string> thingId;
  std::optional<std::string> thingName;
  std::optional<std::string> tenant;
  // Form labels.
  std::optional<std::vector<std::string>> labels;

  // "LOGBOOK_REPORTS_TAB" and "LOGBOOK_DOCUMENTS_TAB", upper-cased.
  std::vector<std::string> tabTitles() const override;
  // Hands the pages their thing, once the base has made them.
  void viewDidLoad() override;
  void doneButtonDidTouch() { dismiss(true); }
};

namespace servicebook {
// The thing's folder of documents; none for an id that would name another
// folder (one holding "/").
std::optional<std::string> documentsFolder(const std::optional<std::string>& thingId);
}  // namespace servicebook

}  // namespace halvane
