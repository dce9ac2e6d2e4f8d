/*
 * Runs the command-line front on the standard streams and returns its exit status.
 */
#include <iostream>

#include "Halvane/Front.h"

int main(int argc, char** argv) {
  return halvane::runFront(argc, argv, std::cin, std::cout, std::cerr);
}
