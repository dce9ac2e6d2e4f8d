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
    platform::CaptureDevice::setDevices({std::make_shared<platform::CaptureDevice>(
        platform::CaptureDevicePosition::back, platform::CaptureDeviceType::builtInWideAngleCamera,
        std::make_shared<platform::SyntheticSource>([this](std::size_t index) { return frame(index); }))});
    platform::clearPlayedAlertSounds();
  }
  ~Film() { platform::CaptureDevice::setDevices({}); }
  void film(const platform::Image& picture, std::size_t frames) {
    std::lock_guard lock(mutex_);
    picture_ = platform::PixelBuffer::makeBiPlanar(picture);
    frames_ = frames;
  }
  std::size_t asked() const { return asked_; }

 private:
  std::optional<platform::SampleBuffer> frame(std::size_t index) {
    ++asked_;
    std::lock_guard lock(mutex_);
    if (index >= frames_ || !picture_) return std::nullopt;
    return platform::SampleBuffer{picture_, std::nullopt};
  }
  std::mutex mutex_;
  std::shared_ptr<platform::PixelBuffer> picture_;
  std::size_t frames_ = 0;
  std::atomic<std::size_t> asked_{0};
};

}  // namespace tindra::test
