#pragma once

#include <string>

namespace platform {

// Why the object store could not do what it was asked; `message` is SQLite's
// text or our own.
struct StoreError {
  std::string message;
};

}  // namespace platform
