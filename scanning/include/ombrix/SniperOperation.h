#pragma once
// Scans one still picture for tags: the picture is set upright, then the
// engine runs once over it on all five scales. The codes found (or a
// SniperError) reach the completion on the main queue.

#include "ombrix/SalvexEngine.h"
#include "platform/dispatch/Operation.h"
#include "platform/media/Image.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ombrix {

class SniperError {
 public:
  enum class Kind { error, timedOut, noQuorb };

  static SniperError error(std::string message) { return {Kind::error, std::move(message)}; }
  static SniperError timedOut() { return {Kind::timedOut, {}}; }
  static SniperError noQuorb() { return {Kind::noQuorb, {}}; }

  Kind kind() const { return kind_; }
  // The message of `error`; empty for the other cases.
  const std::string& message() const { return message_; }
  // "error(...)", "timedOut" or "noQuorb".
  std::string description() const;
  friend bool operator==(const SniperError&, const SniperError&) = default;

 private:
  SniperError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

using SniperResult = std::expected<std::vector<std::string>, SniperError>;

// The picture redrawn upright with one pixel per point of its size; the
// picture itself when it is upright already or has no bitmap.
platform::Image fixOrientation(const platform::Image& image);

class SniperOperation : public platform::Operation {
 public:
  // Without an engine the real one is used.
  explicit SniperOperation(platform::Image image, std::function<void(SniperResult)> completion = {},
                           std::unique_ptr<SalvexEngine> engine = nullptr);
  void main() override;

 private:
  void complete(SniperResult result);

  std::function<void(SniperResult)> onCompletion_;
  platform::Image image_;
  std::unique_ptr<SalvexEngine> engine_;
};

}  // namespace ombrix
