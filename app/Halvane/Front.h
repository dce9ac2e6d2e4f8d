#pragma once
// The command-line front of the program `halvane`:
//
//   halvane [--info FILE] [--home DIR] [--camera PATH] [--photo FILE]
//           [--push-token HEX] [ARG...]
//
// It starts the application with its delegate, prints
// "halvane VERSION (BUILD) home DIR platform URL" and then the interface's
// journal, and reads one command a line from its input (see usage()). A
// free argument that starts with a scheme is a launch link, delivered after
// launch to the delegate's link opening; the others are launch arguments.

#include <iosfwd>
#include <string>

namespace halvane {

std::string frontUsage();
// Runs the program and gives its exit status: 0 when it ends by "quit", the
// end of the input, SIGINT or SIGTERM; 2 for a bad command line or an
// unreadable Info file.
int runFront(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace halvane
