/*
 * Gives each screen class its services: for twelve screen classes, the container's instantiate
 * hook fills the screen's service fields from the Plexa facade's static accessors. A hook only
 * writes fields and has no other effect, so the order of registration does not matter. A screen
 * class with no hook here gets no services from this step.
 */
#include "Halvane/Dependencies.h"

#include "HVChangePasswordViewController.h"
#include "HVForgotPasswordViewController.h"
#include "HVHistoryViewController.h"
#include "HVHomeSignInViewController.h"
#include "HVLoginViewController.h"
#include "HVProfilViewController.h"
#include "HVScanViewController.h"
#include "HVSignInViewController.h"
#include "modules/document/controller/DocumentListTableViewController.h"
#include "modules/document/controller/DocumentViewController.h"
#include "modules/folder/controller/FolderTableViewController.h"
#include "modules/servicebook/ServiceBookTableViewController.h"
#include "platform/ui/Storyboard.h"
#include "services/common/Plexa.h"

namespace halvane {

using plexa::Plexa;

// One onInstantiate call per class, each taking a lambda over that exact class. Adding a screen
// that needs services means adding a hook here, or its fields stay unset.
void registerDependencies(platform::Container& container) {
  container.onInstantiate<HVLoginViewController>([](HVLoginViewController& screen) {
    screen.userService = Plexa::userService();
    screen.authService = Plexa::authService();
  });
  // The scan screen takes the most services: five fields, four of them from different accessors
  // plus the resolver.
  container.onInstantiate<HVScanViewController>([](HVScanViewController& screen) {
    // The scan service is the scan screen's cover resolver.
    screen.resolver = Plexa::scanService();
    screen.thingService = Plexa::thingService();
    screen.historyService = Plexa::historyService();
    screen.locationService = Plexa::locationService();
  });
  container.onInstantiate<HVHistoryViewController>(
      [](HVHistoryViewController& screen) { screen.historyService = Plexa::historyService(); });
  container.onInstantiate<HVProfilViewController>(
      [](HVProfilViewController& screen) { screen.userService = Plexa::userService(); });
  // The document screen needs both the store and the download service, and the folder screen below
  // needs the store only.
  container.onInstantiate<DocumentViewController>([](DocumentViewController& screen) {
    screen.storeService = Plexa::storeService();
    screen.downloadService = Plexa::downloadService();
  });
  container.onInstantiate<FolderTableViewController>(
      [](FolderTableViewController& screen) { screen.storeService = Plexa::storeService(); });
  container.onInstantiate<HVChangePasswordViewController>(
      [](HVChangePasswordViewController& screen) { screen.userService = Plexa::userService(); });
  container.onInstantiate<HVForgotPasswordViewController>(
      [](HVForgotPasswordViewController& screen) { screen.userService = Plexa::userService(); });
  // The service book reads forms and things, so it gets both services.
  container.onInstantiate<ServiceBookTableViewController>([](ServiceBookTableViewController& screen) {
    screen.formService = Plexa::formService();
    screen.thingService = Plexa::thingService();
  });
  // The document list reads from the history service, not the store service.
  container.onInstantiate<DocumentListTableViewController>(
      [](DocumentListTableViewController& screen) { screen.historyService = Plexa::historyService(); });
  container.onInstantiate<HVHomeSignInViewController>(
      [](HVHomeSignInViewController& screen) { screen.userService = Plexa::userService(); });
  container.onInstantiate<HVSignInViewController>(
      [](HVSignInViewController& screen) { screen.userService = Plexa::userService(); });
}

}  // namespace halvane
