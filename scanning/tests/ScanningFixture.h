#pragma once
// Test set-up for the camera and scanner views: a manual clock, camera
// access granted, a back camera with a torch and a front camera that film
// frames made on demand, and helpers to run the main queue.

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/Capture.h"
#include "platform/testing/WaitBound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace ombrix::test {

// A 4:2:0 sample of the given size, black.
inline platform::SampleBuffer blackSample(int width = 64, int height = 48, int rowPadding = 0) {
  return {platform::PixelBuffer::makeBiPlanar(width, height, rowPadding), std::nullopt};
}

class ScanningFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::setCurrent(clock);
    platform::CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::authorized);
    platform::CaptureDevice::setDevices({backCamera, frontCamera});
  }
  void TearDown() override {
    platform::CaptureDevice::setDevices({});
    platform::CaptureDevice::setAuthorization(platform::CaptureAuthorizationStatus::authorized);
    platform::RunLoop::main().runUntilIdle();
    platform::Clock::setCurrent(nullptr);
  }

  bool runUntil(const std::function<bool()>& condition) {
    return platform::test::runMainUntil(condition);
  }
  // Moves the clock past the views' animations and runs what became due.
  void finishAnimations() {
    clock->advance(std::chrono::seconds(1));
    platform::RunLoop::main().runUntilIdle();
  }

  // Frames are made while the camera runs; a replay source waits for each
  // frame to be handled before making the next.
  std::shared_ptr<platform::SyntheticSource> frames =
      std::make_shared<platform::SyntheticSource>([](std::size_t) { return std::optional(blackSample()); });
  std::shared_ptr<platform::CaptureDevice> backCamera = std::make_shared<platform::CaptureDevice>(
      platform::CaptureDevicePosition::back, platform::CaptureDeviceType::builtInWideAngleCamera, frames, true);
  std::shared_ptr<platform::CaptureDevice> frontCamera = std::make_shared<platform::CaptureDevice>(
      platform::CaptureDevicePosition::front, platform::CaptureDeviceType::builtInTrueDepthCamera, frames, false);
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

}  // namespace ombrix::test
