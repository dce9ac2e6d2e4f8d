#pragma once
// The progress overlay screens show while a request runs.

#include <memory>

namespace platform {
class ProgressHUD;
class View;
}  // namespace platform

namespace halvane {

// A new overlay over `view`: white spinner on a solid bezel of the main
// colour. The caller keeps it and hides it when the work ends; overlays on
// one view stack, each hidden through its own handle.
std::shared_ptr<platform::ProgressHUD> showLoadingHUD(platform::View& view, bool animated);

}  // namespace halvane
