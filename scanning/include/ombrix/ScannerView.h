#pragma once
// The bridge between the camera and the tag engine: hosts a camera view and
// a toast, runs one engine session on every frame's luminance plane (on the
// camera's output queue) and hands the frame's tags, with their homography
// also in the view's normalized coordinates, to its delegate.

#include "ombrix/CaptureView.h"
#include "ombrix/ImageToView.h"
#include "ombrix/Quorb.h"
#include "ombrix/SalvexEngine.h"
#include "ombrix/ToastLabel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace ombrix {

enum class ScannerError { unknown };  // the engine session for a frame could not be created
enum class CaptureError { noDevice };

class ScannerView;

// Called on the camera's output queue.
class ScannerViewDelegate {
 public:
  virtual ~ScannerViewDelegate() = default;
  virtual void scannerView(ScannerView& scannerView, const TagList& didProcessedImageWith) = 0;
  virtual void scannerView(ScannerView& scannerView, ScannerError didFailProcessImage) = 0;
  virtual void scannerView(ScannerView& scannerView, CaptureError didFailStartCapture) = 0;
};

class ScannerView : public platform::View, public CaptureViewDelegate {
 public:
  // Create on the main thread. Without an engine the real one is used.
  static std::shared_ptr<ScannerView> create(platform::Rect frame, std::unique_ptr<SalvexEngine> engine = nullptr);

  const std::shared_ptr<CaptureView>& captureView() const { return captureView_; }
  // While false, frames are ignored: no engine call, no delegate call.
  bool isDetectionEnabled() const { return isDetectionEnabled_.load(); }
  void setDetectionEnabled(bool enabled) { isDetectionEnabled_ = enabled; }
  // Passed to every session; absent settings keep the engine defaults.
  SalvexOptions options() const;
  void setOptions(SalvexOptions options);
  std::weak_ptr<ScannerViewDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ScannerViewDelegate> delegate);

  // Any thread: shows the message in the toast with a fade-in, on the main
  // queue.
  void displayToast(std::string message);
  void layoutSubviews() override;

  void captureView(CaptureView& captureView, const platform::MediaError& didFailStartCamera) override;
  void captureView(CaptureView& captureView, Frame& didReceive) override;

  // The toast, for tests.
  const std::shared_ptr<ToastLabel>& toast() const { return toast_; }

 protected:
  ScannerView(platform::Rect frame, std::unique_ptr<SalvexEngine> engine);
  virtual void setUp();

 private:
  void processFrame(Frame& frame);
  // One tag list from the session the engine holds.
  TagList collectTags(const ImageToViewMatrices& matrices) const;

  std::atomic<double> currentViewWidth_{0};
  std::atomic<double> currentViewHeight_{0};
  double currentImageWidth_ = 0;   // output queue only
  double currentImageHeight_ = 0;  // output queue only
  ImageToViewMatrices matrices_;   // output queue only
  std::shared_ptr<CaptureView> captureView_;
  std::shared_ptr<ToastLabel> toast_ = std::make_shared<ToastLabel>();
  std::atomic<bool> isDetectionEnabled_{true};
  SalvexOptions options_;
  const std::unique_ptr<SalvexEngine> engine_;
  std::weak_ptr<ScannerViewDelegate> delegate_;
  mutable std::mutex mutex_;  // options and delegate
};

}  // namespace ombrix
