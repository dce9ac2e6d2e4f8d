#pragma once
// What every command-line tool here does with its command line: "--help"
// (or "-h") prints the usage on stdout and exits 0; a bad option or argument
// prints one line naming the problem and the hint "try --help" on stderr and
// exits 2. Errors from the work itself are one line too, with exit 1.

#include <cstdio>
#include <string>
#include <string_view>

namespace tools {

inline constexpr int kBadUsage = 2;

// True when an argument asks for help; the usage is then on stdout.
inline bool printedHelp(int argc, char** argv, std::string_view usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fwrite(usage.data(), 1, usage.size(), stdout);
      return true;
    }
  }
  return false;
}

// Says what is wrong with the command line; returns the exit status 2.
inline int badUsage(std::string_view tool, std::string_view problem) {
  std::fprintf(stderr, "%.*s: %.*s\ntry %.*s --help\n", static_cast<int>(tool.size()), tool.data(),
               static_cast<int>(problem.size()), problem.data(), static_cast<int>(tool.size()), tool.data());
  return kBadUsage;
}

// The exit status once what the tool printed is out: output that could not
// be written (a full disk, a closed pipe) means the work was not done, said
// in one line. Every tool's main returns through it.
inline int finished(std::string_view tool, int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "%.*s: the output could not be written\n", static_cast<int>(tool.size()), tool.data());
  return status == 0 ? 1 : status;
}

}  // namespace tools
