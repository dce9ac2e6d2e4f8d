#pragma once
// Actions that call a screen's member function while the screen lives:
// controls, recognizers and observers hold the screen weakly, as their
// targets are held on the platform.

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace halvane {

// A callable taking any arguments that runs `method` on the screen when it
// still exists, dropping the arguments.
template <class Screen>
auto weakAction(Screen& screen, void (Screen::*method)()) {
  std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
  return [weak, method](auto&&...) {
    if (auto self = std::dynamic_pointer_cast<Screen>(weak.lock())) ((*self).*method)();
  };
}

// The same for a method taking the one argument it is given.
template <class Screen, class Argument>
auto weakAction(Screen& screen, void (Screen::*method)(const Argument&)) {
  std::weak_ptr<platform::ViewController> weak = screen.weak_from_this();
  return [weak, method](const Argument& argument) {
    if (auto self = std::dynamic_pointer_cast<Screen>(weak.lock())) ((*self).*method)(argument);
  };
}

}  // namespace halvane
