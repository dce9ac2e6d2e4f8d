/*
 * Turns scan-page situations into plain data that ScanViewController applies. stateLook maps a
 * cover-machine state to a StateLook, the two menu builders turn camera abilities, or a scan and a
 * user, into ordered entries, and userChanged compares user ids. None of them touches a view or
 * keeps state.
 */
#include "Application/Scan/ScanRules.h"

#include "services/common/User.h"
#include "services/common/Workspace.h"
#include "services/scan/Scan.h"

namespace halvane {

StateLook stateLook(ombrix::State state) {
  switch (state) {
    // With no scan, the look forgets the scan and leaves the splash button hidden with its image
    // unchanged.
    case ombrix::State::initial:
    case ombrix::State::nothing:
    {
      StateLook look;
      look.forgetsScan = true;
      return look;
    }
    // Tracking and stall show the entering splash picture and stop the tips, but they do not
    // remember the user.
    case ombrix::State::tracking:
    case ombrix::State::stall:
    {
      StateLook look;
      look.splashVisible = true;
      look.splashImage = "scan_enter_splash";
      look.stopsTips = true;
      return look;
    }
    // Only transit and splash remember the signed-in user, so a later user change can reset the
    // covers.
    case ombrix::State::transit:
    case ombrix::State::splash:
    {
      StateLook look;
      look.splashVisible = true;
      look.splashImage = "scan_exit_splash";
      look.remembersUser = true;
      look.stopsTips = true;
      return look;
    }
  }
  // A value outside the listed states gets the default look: everything false and the image left
  // unchanged.
  return {};
}

std::vector<ScanMenuEntry> cameraMenuEntries(const CameraAbilities& camera) {
  using Action = ScanMenuEntry::Action;
  std::vector<ScanMenuEntry> entries;
  // For example, a lit torch on the front camera gives SCANNER_DISABLE_FLASH, then
  // SCANNER_BACK_CAMERA, then SCANNER_PHOTO_MODE.
  if (camera.hasTorch) {
    entries.push_back({camera.isTorchOn ? "SCANNER_DISABLE_FLASH" : "SCANNER_ACTIVATE_FLASH", "scan_flash", Action::toggleTorch});
  }
  if (camera.canSwitchPosition) {
    entries.push_back(
        {camera.isFrontCamera ? "SCANNER_BACK_CAMERA" : "SCANNER_FRONT_CAMERA", "scan_switch_camera", Action::switchCamera});
  }
  entries.push_back({"SCANNER_PHOTO_MODE", "scan_sniper_mode", Action::openSniper});
  return entries;
}

std::vector<ScanMenuEntry> optionsMenuEntries(const plexa::Scan* scan, const plexa::User* user) {
  using Action = ScanMenuEntry::Action;
  std::vector<ScanMenuEntry> entries;
  // Any missing link gives an empty list, which also hides the options button through
  // showsOptionsButton.
  if (!scan || !scan->thing() || !scan->thing()->workspace() || !user || !user->workspaces()) return entries;
  const auto& workspaces = *user->workspaces();
  const auto& workspace = *scan->thing()->workspace();
  if (plexa::canUnpair(workspaces, workspace)) entries.push_back({"SCANNER_UNPAIR_THING", "scan_unpair", Action::unpair});
  if (plexa::canManageThing(workspaces, workspace)) entries.push_back({"SCANNER_SEE_THING", "scan_asset", Action::showThing});
  return entries;
}

// Builds the whole list only to test whether it is empty, so the button shows exactly when the
// menu would have an entry.
bool showsOptionsButton(const plexa::Scan* scan, const plexa::User* user) { return !optionsMenuEntries(scan, user).empty(); }

bool userChanged(const std::optional<std::string>& scannedUserId, const std::optional<std::string>& currentUserId) {
  // Both ids absent compare equal and give false; one absent gives true; two present ids compare
  // as strings.
  return scannedUserId != currentUserId;
}

}  // namespace halvane
