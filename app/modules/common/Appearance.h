#pragma once
// The application's theme: the colours the screens paint with, from one
// process-wide object.

#include "platform/ui/Geometry.h"

namespace halvane {

class AppearanceProtocole {
 public:
  virtual ~AppearanceProtocole() = default;
  // Red 6, green 72, blue 112.
  virtual platform::Color mainColor() const = 0;
  virtual platform::Color labelTextColor() const = 0;
  virtual platform::Color cellBackgroundColor() const = 0;
  virtual platform::Color screenBackgroundColor() const = 0;
  virtual platform::Color navigationTintColor() const = 0;
};

// The system colours on systems that have them (13 and later), white before.
class Appearance final : public AppearanceProtocole {
 public:
  Appearance() = default;
  platform::Color mainColor() const override;
  platform::Color labelTextColor() const override;
  platform::Color cellBackgroundColor() const override;
  platform::Color screenBackgroundColor() const override;
  platform::Color navigationTintColor() const override;
};

// The shared theme, built on first read (thread-safe); always the same object.
const AppearanceProtocole& appearance();

}  // namespace halvane
