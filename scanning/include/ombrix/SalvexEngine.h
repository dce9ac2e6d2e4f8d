/*
 * Gives the scanning layer one abstract engine type, so that ScannerView and SniperOperation can
 * each own an engine through a std::unique_ptr without depending on the wrapper.
 * SalvexWrapperEngine owns a SalvexWrapper and passes every call's arguments straight to it,
 * returning its result unchanged.
 */
#pragma once
// The engine calls the scanning layer makes, behind an interface so that the
// frame loop can be driven by a stand-in. SalvexWrapperEngine forwards to the
// engine's object wrapper.

#include "ombrix/SalvexWrapper.h"

#include <memory>

namespace ombrix {

class SalvexEngine {
 public:
  virtual ~SalvexEngine() = default;
  virtual int32_t createSessionWithImageWidth(int32_t width, int32_t height, const SalvexOptions& options) = 0;
  virtual int32_t releaseSession() = 0;
  virtual int32_t preprocess(std::span<const uint8_t> data, int32_t rawStep) = 0;
  virtual int32_t preprocessimage(const SalvexBitmap& image, int32_t rawStep) = 0;
  virtual int32_t detectAndTrack() = 0;
  virtual int32_t getNumberOfQuorbs() const = 0;
  // Turns a position among the counted tags into the id that the code and homography lookups below
  // take.
  virtual int32_t getQuorbId(int32_t index) const = 0;
  virtual std::optional<std::string> getQuorbVxCodeFor(int32_t id) const = 0;
  virtual std::optional<std::array<double, 9>> getQuorbHomographyFor(int32_t id) const = 0;

  // The real engine.
  static std::unique_ptr<SalvexEngine> makeDefault();
};

class SalvexWrapperEngine final : public SalvexEngine {
 public:
  int32_t createSessionWithImageWidth(int32_t width, int32_t height, const SalvexOptions& options) override {
    return wrapper_.createSessionWithImageWidth(width, height, options);
  }
  int32_t releaseSession() override { return wrapper_.releaseSession(); }
  int32_t preprocess(std::span<const uint8_t> data, int32_t rawStep) override { return wrapper_.preprocess(data, rawStep); }
  int32_t preprocessimage(const SalvexBitmap& image, int32_t rawStep) override {
    return wrapper_.preprocessimage(image, rawStep);
  }
  int32_t detectAndTrack() override { return wrapper_.detectAndTrack(); }
  int32_t getNumberOfQuorbs() const override { return wrapper_.getNumberOfQuorbs(); }
  int32_t getQuorbId(int32_t index) const override { return wrapper_.getQuorbId(index); }
  std::optional<std::string> getQuorbVxCodeFor(int32_t id) const override { return wrapper_.getQuorbVxCodeFor(id); }
  std::optional<std::array<double, 9>> getQuorbHomographyFor(int32_t id) const override {
    return wrapper_.getQuorbHomographyFor(id);
  }

 private:
  // Held by value, so each SalvexWrapperEngine has its own wrapper and no two engines share one.
  SalvexWrapper wrapper_;
};

// Each call builds a fresh wrapper-backed engine; this is what callers get when they pass no
// engine of their own.
inline std::unique_ptr<SalvexEngine> SalvexEngine::makeDefault() { return std::make_unique<SalvexWrapperEngine>(); }

}  // namespace ombrix
