#pragma once
// Camera capture without a camera. Devices are registered by the program or
// the test and film a FrameSource; a session wires one device input to a
// video output (and optionally a metadata output) and, while running, pumps
// the source's samples into the video output on the output's queue.
//
// Everything a real camera may do to its user can be injected: the
// authorization answer, inputs that cannot be made, outputs the session
// refuses, failing device locks and torches, runtime errors and
// interruptions (posted on the default NotificationCenter with the session
// as sender).

#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/FrameSource.h"
#include "platform/media/MetadataObjectType.h"
#include "platform/ui/Geometry.h"

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

enum class CaptureDevicePosition { unspecified = 0, back = 1, front = 2 };
enum class CaptureDeviceType { builtInWideAngleCamera, builtInDualCamera, builtInTrueDepthCamera, builtInTripleCamera };
enum class CaptureAuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };
enum class TorchMode { off = 0, on = 1 };
// Raw values as the capture connections know them.
enum class CaptureVideoOrientation { portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };
enum class SessionPreset { vga640x480, hd1280x720, hd1920x1080 };
std::string_view sessionPresetName(SessionPreset preset);  // "640x480", ...

// A failure of the capture stand-in, with a code as the platform's media
// errors carry (for example -11819 when media services were reset).
struct MediaError {
  int code = 0;
  std::string message;
};

class CaptureDevice {
 public:
  CaptureDevice(CaptureDevicePosition position, CaptureDeviceType type, std::shared_ptr<FrameSource> source,
                bool hasTorch = false);

  CaptureDevicePosition position() const { return position_; }
  CaptureDeviceType deviceType() const { return type_; }
  std::shared_ptr<FrameSource> source() const { return source_; }

  std::expected<void, MediaError> lockForConfiguration();
  void unlockForConfiguration();
  bool isLockedForConfiguration() const;

  double videoZoomFactor() const;
  void setVideoZoomFactor(double factor);

  bool hasTorch() const { return hasTorch_; }
  TorchMode torchMode() const;
  void setTorchMode(TorchMode mode);
  std::expected<void, MediaError> setTorchModeOnWithLevel(float level);

  // Test hooks.
  void setLockFails(bool fails);
  void setTorchFails(bool fails);
  void setInputFails(bool fails);
  bool inputFails() const;

  // The devices of the machine; empty until set.
  static void setDevices(std::vector<std::shared_ptr<CaptureDevice>> devices);
  static std::vector<std::shared_ptr<CaptureDevice>> devices();
  static std::shared_ptr<CaptureDevice> defaultDevice(CaptureDeviceType type, CaptureDevicePosition position);

  // Camera access. With `notDetermined`, requestAccess answers `answer`
  // asynchronously on another thread and the status becomes authorized or
  // denied.
  static CaptureAuthorizationStatus authorizationStatus();
  static void setAuthorization(CaptureAuthorizationStatus status, bool answer = true);
  static void requestAccess(std::function<void(bool granted)> handler);

 private:
  const CaptureDevicePosition position_;
  const CaptureDeviceType type_;
  const std::shared_ptr<FrameSource> source_;
  const bool hasTorch_;
  mutable std::mutex mutex_;
  bool locked_ = false;
  double zoom_ = 1;
  TorchMode torch_ = TorchMode::off;
  bool lockFails_ = false;
  bool torchFails_ = false;
  bool inputFails_ = false;
};

class CaptureDeviceInput {
 public:
  static std::expected<std::shared_ptr<CaptureDeviceInput>, MediaError> make(std::shared_ptr<CaptureDevice> device);
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }
  explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}

 private:
  std::shared_ptr<CaptureDevice> device_;
};

class CaptureOutput {
 public:
  virtual ~CaptureOutput() = default;
  // The queue its delegate is called on; none before a delegate is set.
  virtual std::optional<DispatchQueue> delegateQueue() const = 0;
};

// The sample an output still has to hand on: at most one waits, a newer one
// replaces it. Tells its owner when to queue a drain and when it is idle.
class LatestSampleSlot {
 public:
  // Keeps the sample; true when the owner must queue a drain.
  bool put(SampleBuffer sample);
  // In the drain: the waiting sample, now in hand.
  std::optional<SampleBuffer> take();
  // The sample in hand is done; calls the idle handler when nothing waits.
  void finish();
  bool isIdle() const;
  std::size_t droppedCount() const;
  void setIdleHandler(std::function<void()> handler);

 private:
  mutable std::mutex mutex_;
  std::optional<SampleBuffer> pending_;
  bool drainQueued_ = false;
  bool inFlight_ = false;
  std::size_t dropped_ = 0;
  std::function<void()> idleHandler_;
};

// Delivers samples to its delegate on the delegate's queue, one at a time.
// At most one sample waits: a newer one replaces it (late frames are
// discarded, so the consumer always gets the newest).
class CaptureVideoDataOutput final : public CaptureOutput, public std::enable_shared_from_this<CaptureVideoDataOutput> {
 public:
  using Delegate = std::function<void(const SampleBuffer&)>;

  void setPixelFormatType(std::uint32_t format);
  std::uint32_t pixelFormatType() const;
  void setSampleBufferDelegate(Delegate delegate, DispatchQueue queue);

  void deliver(SampleBuffer sample);
  // Nothing waiting, nothing being handled.
  bool isIdle() const { return slot_.isIdle(); }
  // Samples replaced before their delegate call.
  std::size_t droppedCount() const { return slot_.droppedCount(); }
  // Called, outside the output's lock, whenever the output becomes idle.
  void setIdleHandler(std::function<void()> handler) { slot_.setIdleHandler(std::move(handler)); }
  std::optional<DispatchQueue> delegateQueue() const override;

 private:
  void drain();

  mutable std::mutex mutex_;
  std::uint32_t pixelFormat_ = 0;
  Delegate delegate_;
  std::optional<DispatchQueue> queue_;
  LatestSampleSlot slot_;
};

enum class MetadataObjectKind { machineReadableCode, other };

// Something found in the picture; a machine-readable code carries its text
// when it could be read as text.
struct MetadataObject {
  std::string type;
  std::optional<std::string> stringValue;
  Rect bounds;
  MetadataObjectKind kind = MetadataObjectKind::machineReadableCode;
};

// Reads the codes of the given kinds (MetadataObjectType values; others are
// ignored) in a luminance plane of one byte per pixel, in the decoder's
// order. ITF is read only as ITF-14 (14 digits); a UPC-A code is reported
// as EAN-13 with a leading "0", and only when EAN-13 is asked for.
std::vector<MetadataObject> recognizeMetadataObjects(const std::uint8_t* luminance, int width, int height, int bytesPerRow,
                                                     const std::vector<std::string>& types);
// The same on plane 0 of a pixel buffer; nothing when it has no readable plane.
std::vector<MetadataObject> recognizeMetadataObjects(PixelBuffer& buffer, const std::vector<std::string>& types);

// Hands codes to its delegate on the delegate's queue. Frames given to
// `recognize` are read there for the configured kinds; at most one frame
// waits (a newer one replaces it). `deliver` hands objects found elsewhere.
class CaptureMetadataOutput final : public CaptureOutput, public std::enable_shared_from_this<CaptureMetadataOutput> {
 public:
  using Delegate = std::function<void(const std::vector<MetadataObject>&)>;

  void setMetadataObjectTypes(std::vector<std::string> types);
  std::vector<std::string> metadataObjectTypes() const;
  void setMetadataObjectsDelegate(Delegate delegate, DispatchQueue queue);
  // Objects of types not asked for are left out; nothing is called for none.
  void deliver(const std::vector<MetadataObject>& objects);
  void recognize(SampleBuffer sample);
  // Nothing waiting, nothing being read.
  bool isIdle() const { return slot_.isIdle(); }
  // Called, outside the output's lock, whenever the output becomes idle.
  void setIdleHandler(std::function<void()> handler) { slot_.setIdleHandler(std::move(handler)); }
  std::optional<DispatchQueue> delegateQueue() const override;

 private:
  void drain();

  mutable std::mutex mutex_;
  std::vector<std::string> types_;
  Delegate delegate_;
  std::optional<DispatchQueue> queue_;
  LatestSampleSlot slot_;
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
 public:
  // Notifications posted on the default centre with the session as sender.
  static constexpr const char* runtimeErrorNotification = "CaptureSessionRuntimeError";
  static constexpr const char* wasInterruptedNotification = "CaptureSessionWasInterrupted";
  static constexpr const char* interruptionEndedNotification = "CaptureSessionInterruptionEnded";
  // userInfo keys: a MediaError, and an int reason.
  static constexpr const char* errorKey = "CaptureSessionError";
  static constexpr const char* interruptionReasonKey = "CaptureSessionInterruptionReason";

  using RunningObserver = std::function<void(bool running)>;
  using ObserverToken = std::uint64_t;

  CaptureSession() = default;
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  void beginConfiguration();
  void commitConfiguration();
  SessionPreset sessionPreset() const;
  void setSessionPreset(SessionPreset preset);

  bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
  void addInput(std::shared_ptr<CaptureDeviceInput> input);
  void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;

  bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
  void addOutput(std::shared_ptr<CaptureOutput> output);
  std::vector<std::shared_ptr<CaptureOutput>> outputs() const;

  // Blocking, like the platform's: when it returns the session runs (or
  // not, when it has nothing to run). Running observers are called on the
  // calling thread.
  void startRunning();
  // Once it returns, and before the running observers hear of it, every
  // output has handed what the session gave it to its delegate: no frame of
  // the session is handled any more, so its owner may go, and a program end.
  // A stop while another is under way returns once that one has.
  // Made on an output's delegate queue (from a frame's handling), a stop
  // cannot wait for that queue, whose frame in hand is the caller's own: it
  // does not wait for it, nor for a stop under way that waits for it. What
  // that output still holds for its delegate then comes after it returns.
  void stopRunning();
  bool isRunning() const;
  // For a program about to end: stops every running session as stopRunning
  // does, and no session starts any more.
  static void endAll();

  ObserverToken observeRunning(RunningObserver observer);
  void removeRunningObserver(ObserverToken token);

  // Test hooks. A runtime error stops the session, then is posted.
  void setRefusesInputs(bool refuses);
  void setRefusesVideoOutputs(bool refuses);
  void setRefusesMetadataOutputs(bool refuses);
  void reportRuntimeError(MediaError error);
  void interrupt(int reason);
  void endInterruption();
  bool isConfiguring() const;

 private:
  void pumpFrames(std::uint64_t generation);
  void notifyRunning();
  std::shared_ptr<CaptureVideoDataOutput> videoOutputLocked() const;
  std::shared_ptr<CaptureMetadataOutput> metadataOutputLocked() const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int configurationDepth_ = 0;
  SessionPreset preset_ = SessionPreset::hd1280x720;
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
  std::vector<std::shared_ptr<CaptureOutput>> outputs_;
  bool running_ = false;
  bool stopPump_ = false;  // the session ends
  std::uint64_t pumpGeneration_ = 0;  // the running pump's; a stop moves it on
  int stopsUnderWay_ = 0;
  std::vector<DispatchQueue> handOverQueues_;  // the queues stops under way wait for now
  std::recursive_mutex noticeMutex_;  // observers hear one notice at a time
  bool toldRunning_ = false;
  std::thread pump_;
  std::shared_ptr<FrameSource> exhausted_;
  bool refusesInputs_ = false;
  bool refusesVideoOutputs_ = false;
  bool refusesMetadataOutputs_ = false;
  std::vector<std::pair<ObserverToken, std::shared_ptr<RunningObserver>>> runningObservers_;
  ObserverToken nextToken_ = 1;
};

// Shows a session's picture; nothing is drawn, the settings are kept.
struct CaptureVideoPreviewLayer {
  std::weak_ptr<CaptureSession> session;
  std::string videoGravity = "resizeAspectFill";
  Rect frame;
  CaptureVideoOrientation connectionVideoOrientation = CaptureVideoOrientation::portrait;
};

}  // namespace platform
