/*
 * Stacks a scanner view and a cover web view that fill the same frame, and joins them through a
 * state machine. As the scanner's delegate, it passes each frame's tags to the machine's process
 * method. setStateMachine hands the machine the cover view it drives, and scanner errors are
 * written to the system log as fixed lines. Detection, capture and the interaction delegate are
 * passed through to the two subviews.
 */
#include "ombrix/VextraView.h"

#include "SystemLog.h"

namespace ombrix {

// setUpSubviews runs after the shared_ptr exists, since it registers the view as delegate through
// shared_from_this.
std::shared_ptr<VextraView> VextraView::create(platform::Rect frame, std::unique_ptr<SalvexEngine> engine) {
  std::shared_ptr<VextraView> view(
      new VextraView(frame, ScannerView::create(frame, std::move(engine)), CoverWebView::create(frame)));
  view->setUpSubviews();
  return view;
}

VextraView::VextraView(platform::Rect frame, std::shared_ptr<ScannerView> scannerView,
                       std::shared_ptr<CoverWebView> coverView)
    : View(frame), scannerView_(std::move(scannerView)), coverView_(std::move(coverView)) {}

void VextraView::setUpSubviews() {
  scannerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  scannerView_->setLayoutRule(platform::LayoutRule::fillSuperview);
  addSubview(scannerView_);
  scannerView_->setDelegate(std::static_pointer_cast<VextraView>(shared_from_this()));
  coverView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  coverView_->setLayoutRule(platform::LayoutRule::fillSuperview);
  insertSubview(coverView_, scannerView_.get());
}

std::shared_ptr<StateMachine> VextraView::stateMachine() const {
  std::lock_guard lock(mutex_);
  return stateMachine_;
}

// The cover view is given to the machine outside the lock; setting a null machine leaves any
// earlier machine untouched.
void VextraView::setStateMachine(std::shared_ptr<StateMachine> machine) {
  {
    std::lock_guard lock(mutex_);
    stateMachine_ = machine;
  }
  if (machine) machine->setCoverView(coverView_);
}

std::weak_ptr<CoverViewInteractionDelegate> VextraView::interactionDelegate() const {
  return coverView_->interactionDelegate();
}

void VextraView::setInteractionDelegate(std::weak_ptr<CoverViewInteractionDelegate> delegate) {
  coverView_->setInteractionDelegate(std::move(delegate));
}

bool VextraView::isDetectionEnabled() const { return scannerView_->isDetectionEnabled(); }

void VextraView::setDetectionEnabled(bool enabled) { scannerView_->setDetectionEnabled(enabled); }

void VextraView::set(const std::string& loader) { coverView_->set(loader); }

void VextraView::startCapture(std::function<void(CaptureView::State)> completion) {
  scannerView_->captureView()->startRunning(std::move(completion));
}

void VextraView::stopCatpure() { scannerView_->captureView()->stopRunning(); }

void VextraView::scannerView(ScannerView&, const TagList& tags) {
  // With no machine set, the tags are dropped.
  if (auto machine = stateMachine()) machine->process(tags);
}

void VextraView::scannerView(ScannerView&, ScannerError) {
  detail::systemLog("Fail process image... Error : unknown");
}

void VextraView::scannerView(ScannerView&, CaptureError) {
  detail::systemLog("Fail start capture... Error : noDevice");
}

}  // namespace ombrix
