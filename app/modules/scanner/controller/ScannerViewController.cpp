/*
 * Builds a full-screen scanner view in code with a close button over it. The scanner's capture
 * starts each time the screen appears, and each capture state reported back is logged. The close
 * button dismisses the screen.
 */
#include "modules/scanner/controller/ScannerViewController.h"

#include "ombrix/ScannerView.h"
#include "platform/ui/Control.h"
#include "services/common/Log.h"

#include <string>

namespace halvane {

namespace {

// Names the capture states for the debug log; any value outside the four gives "unknown".
std::string stateName(ombrix::CaptureView::State state) {
  switch (state) {
    case ombrix::CaptureView::State::stopping: return "stopping";
    case ombrix::CaptureView::State::stopped: return "stopped";
    case ombrix::CaptureView::State::starting: return "starting";
    case ombrix::CaptureView::State::started: return "started";
  }
  return "unknown";
}

}  // namespace

void ScannerViewController::loadView() {
  BaseViewController::loadView();
  auto root = view();
  auto scanner = ombrix::ScannerView::create(root->bounds());
  // The scanner is sized to the root's bounds and keeps filling the root as it resizes.
  scanner->setLayoutRule(platform::LayoutRule::fillSuperview);
  scanner->setAccessibilityIdentifier("scannerView");
  root->addSubview(scanner);
  // Added after the scanner, the close button sits above the camera picture near the top-left
  // corner.
  auto close = std::make_shared<platform::Button>(platform::Rect(16, 54, 44, 44));
  close->setImageName("scanner_close");
  close->setAccessibilityIdentifier("closeButton");
  close->addTarget(this, "closeButtonDidTouch:", platform::ControlEvent::touchUpInside,
                   [this](platform::Control&) { closeButtonDidTouch(); });
  root->addSubview(close);
  // The outlet is weak; the root view's subviews hold the scanner.
  scannerView = scanner;
}

void ScannerViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  auto scanner = scannerView.lock();
  if (!scanner) return;
  // Runs on every appearance; without a scanner view nothing starts.
  scanner->captureView()->startRunning([](ombrix::CaptureView::State state) {
    plexa::Log("Start capture : " + stateName(state), plexa::LogLevel::debug);
  });
}

void ScannerViewController::closeButtonDidTouch() { dismiss(true); }

}  // namespace halvane
