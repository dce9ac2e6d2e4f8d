/*
 * Implements the theme. The main colour and the navigation tint are fixed. The label, cell and
 * screen colours pick a system colour or white from the device's system major version, which is
 * asked anew on each call. appearance() hands out one function-local static instance.
 */
#include "modules/common/Appearance.h"

#include "platform/ui/Screen.h"

namespace halvane {

namespace {

constexpr platform::Color kWhite{1, 1, 1, 1};

// The version is read at every call, as the colour is.
bool hasSystemColors() { return platform::Device::current().systemMajorVersion() >= 13; }

}  // namespace

// Each channel is divided by 255 so that it is on the same 0 to 1 scale as kWhite's components.
platform::Color Appearance::mainColor() const { return {6.0 / 255, 72.0 / 255, 112.0 / 255, 1}; }

platform::Color Appearance::labelTextColor() const { return hasSystemColors() ? platform::SystemColors::label() : kWhite; }

platform::Color Appearance::cellBackgroundColor() const {
  return hasSystemColors() ? platform::SystemColors::secondarySystemGroupedBackground() : kWhite;
}

platform::Color Appearance::screenBackgroundColor() const {
  return hasSystemColors() ? platform::SystemColors::background() : kWhite;
}

platform::Color Appearance::navigationTintColor() const { return kWhite; }

const AppearanceProtocole& appearance() {
  static const Appearance shared;
  return shared;
}

}  // namespace halvane
