#pragma once
// The camera view: one capture session with one camera input, a video output
// that hands every frame to its delegate as a Frame on the output queue and,
// when configured, a metadata output for machine-readable codes. A blur
// covers the picture while the camera is not running.
//
// The session is configured and started on the serial "captureSessionQueue";
// frames and metadata arrive on the serial "captureOutputQueue"; start and
// switch completions and blur animations run on the main queue.

#include "ombrix/Frame.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Capture.h"
#include "platform/ui/View.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class CaptureView;

class CaptureViewDelegate {
 public:
  virtual ~CaptureViewDelegate() = default;
  virtual void captureView(CaptureView& captureView, const platform::MediaError& didFailStartCamera) = 0;
  virtual void captureView(CaptureView& captureView, Frame& didReceive) = 0;
};

class CaptureViewMetadataDelegate {
 public:
  virtual ~CaptureViewMetadataDelegate() = default;
  virtual void captureView(CaptureView& captureView, const std::vector<platform::MetadataObject>& didOutput) = 0;
};

struct CaptureViewConfiguration {
  // None: no metadata output is attached.
  std::optional<std::vector<std::string>> metadataObjectTypes;
  platform::CaptureDevicePosition initialCameraPosition = platform::CaptureDevicePosition::back;

  class Builder {
   public:
    Builder& metadataObjectTypes(std::vector<std::string> types) {
      types_ = std::move(types);
      return *this;
    }
    Builder& initialCameraPosition(platform::CaptureDevicePosition position) {
      position_ = position;
      return *this;
    }
    CaptureViewConfiguration build() const { return {types_, position_}; }

   private:
    std::optional<std::vector<std::string>> types_;
    platform::CaptureDevicePosition position_ = platform::CaptureDevicePosition::back;
  };
};

// The capture preset for a hardware model identifier (the machine name);
// 1280x720 for anything not in the table and for text that is not UTF-8.
platform::SessionPreset preferredSessionPreset(std::string_view machine);
// For this machine.
platform::SessionPreset preferredSessionPreset();

class CaptureView : public platform::View {
 public:
  enum class State { stopping = 0, stopped = 1, starting = 2, started = 3 };
  enum class Status { pending = 0, success = 1, error = 2, notAuthorized = 3 };

  // Create on the main thread.
  static std::shared_ptr<CaptureView> create(platform::Rect frame);
  static std::shared_ptr<CaptureView> create(CaptureViewConfiguration configuration);
  ~CaptureView() override;

  std::shared_ptr<platform::CaptureMetadataOutput> metadataCaptureOutput();
  std::weak_ptr<CaptureViewMetadataDelegate> metadataDelegate() const;
  void setMetadataDelegate(std::weak_ptr<CaptureViewMetadataDelegate> delegate);
  std::weak_ptr<CaptureViewDelegate> captureViewDelegate() const;
  void setCaptureViewDelegate(std::weak_ptr<CaptureViewDelegate> delegate);

  platform::CaptureVideoOrientation videoOrientation() const { return videoOrientation_.load(); }
  const CaptureViewConfiguration& configuration() const { return configuration_; }
  bool isMirroring() const { return isMirroring_.load(); }
  // From what was asked last and whether the session says it runs.
  State state() const;
  Status status() const { return status_.load(); }

  // Any thread. The camera ends as asked last, whatever the order and
  // timing of the asks. The completion gets the state: at once, on the
  // calling thread, when already starting or started; otherwise on the main
  // queue after the start was tried.
  void startRunning(std::function<void(State)> completion = {});
  void stopRunning();
  bool isSwitchCameraPositionAvalaible() const;
  platform::CaptureDevicePosition cameraPosition() const;
  // The completion gets the new position (unspecified on failure) on the
  // main queue.
  void switchCameraPosition(std::function<void(platform::CaptureDevicePosition)> completion);
  bool hasTorch() const;
  bool isTorchOn() const;
  // The torch state after the call.
  bool tooggleTorch();

  void layoutSubviews() override;

  // What tests and tools look at: the session the camera runs in, the blur
  // over the picture, the preview settings and the output queue.
  const std::shared_ptr<platform::CaptureSession>& captureSession() const { return captureSession_; }
  const std::shared_ptr<platform::VisualEffectView>& blurView() const { return blurView_; }
  platform::CaptureVideoPreviewLayer videoPreviewLayer() const;
  const platform::DispatchQueue& captureOutputQueue() const { return captureOutputQueue_; }

 protected:
  explicit CaptureView(platform::Rect frame, CaptureViewConfiguration configuration = {});
  virtual void setUp();
  virtual void configure();
  virtual void sessionRuntimeErrorWithNotification(const platform::Notification& notification);

 private:
  std::weak_ptr<CaptureView> weakSelf();
  void configureSession();
  enum class Asked { nothing, run, stop };
  void runAsAsked(Asked ask);
  void runningStateChanged(bool running);
  void liftBlur();
  void didOutput(const platform::SampleBuffer& sample);
  void didOutput(const std::vector<platform::MetadataObject>& objects);
  std::shared_ptr<platform::CaptureDeviceInput> input() const;
  static std::shared_ptr<platform::CaptureDevice> captureDevice(platform::CaptureDevicePosition position);
  static platform::CaptureVideoOrientation orientationFromStatusBar();

  const std::shared_ptr<platform::CaptureSession> captureSession_ = std::make_shared<platform::CaptureSession>();
  std::shared_ptr<platform::CaptureDeviceInput> captureDeviceInput_;
  const std::shared_ptr<platform::CaptureVideoDataOutput> captureOutput_ =
      std::make_shared<platform::CaptureVideoDataOutput>();
  std::shared_ptr<platform::CaptureMetadataOutput> metadataCaptureOutput_;
  std::weak_ptr<CaptureViewMetadataDelegate> metadataDelegate_;
  platform::DispatchQueue captureSessionQueue_{"com.vextra.ombrix.captureSessionQueue"};
  platform::DispatchQueue captureOutputQueue_{"com.vextra.ombrix.captureOutputQueue"};
  platform::CaptureVideoPreviewLayer videoPreviewLayer_;
  std::weak_ptr<CaptureViewDelegate> captureViewDelegate_;
  std::atomic<platform::CaptureVideoOrientation> videoOrientation_{platform::CaptureVideoOrientation::portrait};
  const CaptureViewConfiguration configuration_;
  std::shared_ptr<platform::View> captureView_ = std::make_shared<platform::View>();
  std::shared_ptr<platform::VisualEffectView> blurView_ =
      std::make_shared<platform::VisualEffectView>(platform::BlurEffectStyle::light);
  std::optional<platform::CaptureSession::ObserverToken> runningObserver_;
  std::vector<platform::NotificationCenter::Token> notificationTokens_;
  std::atomic<Asked> asked_{Asked::nothing};
  std::atomic<bool> running_{false};  // as the session's notices tell
  std::atomic<Status> status_{Status::pending};
  std::atomic<bool> isMirroring_{false};
  mutable std::mutex mutex_;  // the input, the metadata output and the delegates
};

}  // namespace ombrix
