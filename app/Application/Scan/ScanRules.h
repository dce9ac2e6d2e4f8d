#pragma once
// The scan page's decisions as plain functions: what the bottom buttons show
// for a state of the cover machine, which entries the camera and options
// menus offer, and when a change of user resets the covers.

#include "ombrix/StateMachine.h"

#include <optional>
#include <string>
#include <vector>

namespace plexa {
class Scan;
class User;
}  // namespace plexa

namespace halvane {

// What a new state of the cover machine does to the page.
struct StateLook {
  bool splashVisible = false;
  // The splash button's picture; empty: left as it is.
  std::string splashImage;
  // Back to no scan: the options button hides, the scan and the scanning
  // user are forgotten.
  bool forgetsScan = false;
  // The cover is parked: the signed-in user is remembered as the scanning one.
  bool remembersUser = false;
  // A cover is on screen: the photo-mode hint is no longer wanted.
  bool stopsTips = false;
  friend bool operator==(const StateLook&, const StateLook&) = default;
};
StateLook stateLook(ombrix::State state);

// One entry of a pop-up menu: its title key, icon and what it does.
struct ScanMenuEntry {
  enum class Action { toggleTorch, switchCamera, openSniper, unpair, showThing };
  std::string title;
  std::string icon;
  Action action;
  friend bool operator==(const ScanMenuEntry&, const ScanMenuEntry&) = default;
};

struct CameraAbilities {
  bool hasTorch = false;
  bool isTorchOn = false;
  bool canSwitchPosition = false;
  bool isFrontCamera = false;
};
// Torch (when there is one), camera switch (when another position exists),
// then the still-image scan, always.
std::vector<ScanMenuEntry> cameraMenuEntries(const CameraAbilities& camera);

// What the user may do with the scan's thing: unpair it, then see it, each
// by the rights of the thing's workspace. None without a thing, a workspace
// or a signed-in user with workspaces.
std::vector<ScanMenuEntry> optionsMenuEntries(const plexa::Scan* scan, const plexa::User* user);
// The options button shows when the menu has an entry.
bool showsOptionsButton(const plexa::Scan* scan, const plexa::User* user);

// Whether the covers must be reset: the user who parked the last cover and
// the one signed in now differ (an absent id on one side only counts).
bool userChanged(const std::optional<std::string>& scannedUserId, const std::optional<std::string>& currentUserId);

}  // namespace halvane
