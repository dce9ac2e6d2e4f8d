#pragma once
// The composite scanning view: a scanner view with a cover view of the same
// size on top, joined by a state machine that gets every frame's tags and
// drives the covers.

#include "ombrix/CoverWebView.h"
#include "ombrix/ScannerView.h"
#include "ombrix/StateMachine.h"

#include <functional>
#include <memory>
#include <mutex>

namespace ombrix {

class VextraView : public platform::View, public ScannerViewDelegate {
 public:
  // Create on the main thread. Without an engine the real one is used.
  static std::shared_ptr<VextraView> create(platform::Rect frame, std::unique_ptr<SalvexEngine> engine = nullptr);

  const std::shared_ptr<ScannerView>& scannerView() const { return scannerView_; }

  // Setting a machine gives it this view's cover view; setting none leaves
  // the earlier machine's cover view as it was.
  std::shared_ptr<StateMachine> stateMachine() const;
  void setStateMachine(std::shared_ptr<StateMachine> machine);
  std::weak_ptr<CoverViewInteractionDelegate> interactionDelegate() const;
  void setInteractionDelegate(std::weak_ptr<CoverViewInteractionDelegate> delegate);
  bool isDetectionEnabled() const;
  void setDetectionEnabled(bool enabled);
  void set(const std::string& loader);
  void startCapture(std::function<void(CaptureView::State)> completion = {});
  void stopCatpure();

  // On the camera's output queue: the frame's tags go to the state machine.
  void scannerView(ScannerView& scannerView, const TagList& didProcessedImageWith) override;
  void scannerView(ScannerView& scannerView, ScannerError didFailProcessImage) override;
  void scannerView(ScannerView& scannerView, CaptureError didFailStartCapture) override;

  // The covers, for tests and tools.
  const std::shared_ptr<CoverWebView>& coverView() const { return coverView_; }

 protected:
  VextraView(platform::Rect frame, std::shared_ptr<ScannerView> scannerView, std::shared_ptr<CoverWebView> coverView);
  virtual void setUpSubviews();

 private:
  std::shared_ptr<ScannerView> scannerView_;
  std::shared_ptr<CoverWebView> coverView_;
  std::shared_ptr<StateMachine> stateMachine_;
  mutable std::mutex mutex_;  // the state machine
};

}  // namespace ombrix
