#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Halvane/Front.h"

int main(int argc, char** argv) {
  const int status = halvane::runFront(argc, argv, std::cin, std::cout, std::cerr);
  // The application has ended (defaults written); the service threads that
  // may still be running are not waited for, nor are statics torn down
  // under them.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
