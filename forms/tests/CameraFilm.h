#pragma once
// A back camera for form tests, filming generated pictures through the
// capture stand-in.

#include "platform/media/Capture.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/SystemSound.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace tindra::test {

// A back camera filming `frames` frames of one picture per scan, then
// nothing; `asked` counts the frames the camera asked for.
class Film {
 public:
  Film() {
    platform::CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::authorized);
    // The source holds what it films: a screen's capture session may still
    // ask for a frame while the test tears the film down.
    platform::CaptureDevice::setDevices({std::make_shared<platform::CaptureDevice>(
        platform::CaptureDevicePosition::back, platform::CaptureDeviceType::builtInWideAngleCamera,
        std::make_shared<platform::SyntheticSource>([reel = reel_](std::size_t index) { return reel->frame(index); }))});
    platform::clearPlayedAlertSounds();
  }
  ~Film() { platform::CaptureDevice::setDevices({}); }
  void film(const platform::Image& picture, std::size_t frames) {
    std::lock_guard lock(reel_->mutex);
    reel_->picture = platform::PixelBuffer::makeBiPlanar(picture);
    reel_->frames = frames;
  }
  std::size_t asked() const { return reel_->asked; }

 private:
  struct Reel {
    std::optional<platform::SampleBuffer> frame(std::size_t index) {
      ++asked;
      std::lock_guard lock(mutex);
      if (index >= frames || !picture) return std::nullopt;
      return platform::SampleBuffer{picture, std::nullopt};
    }
    std::mutex mutex;
    std::shared_ptr<platform::PixelBuffer> picture;
    std::size_t frames = 0;
    std::atomic<std::size_t> asked{0};
  };
  std::shared_ptr<Reel> reel_ = std::make_shared<Reel>();
};

}  // namespace tindra::test
