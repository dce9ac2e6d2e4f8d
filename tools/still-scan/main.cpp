// still-scan: scans one photo (PNG or JPEG, EXIF orientation applied) for
// quorb tags and prints their codes, or why there are none.

#include "ombrix/SniperOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "tools/CommandLine.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kUsage =
    "usage: still-scan PHOTO\n"
    "Scans a PNG or JPEG photo (its EXIF orientation applied) and prints \"codes: C1, C2...\"\n"
    "or the scan's SniperError.\n";

}  // namespace

static int run(int argc, char** argv) {
  if (tools::printedHelp(argc, argv, kUsage)) return 0;
  // Exactly one argument is accepted: with none the message is "no photo given", and with two or
  // more it is "one photo at a time".
  if (argc != 2) return tools::badUsage("still-scan", argc < 2 ? "no photo given" : "one photo at a time");
  // Once help is handled, a lone argument starting with "--" counts as an unknown option, not as a
  // path.
  if (std::string_view(argv[1]).starts_with("--")) return tools::badUsage("still-scan", std::string("unknown option ") + argv[1]);
  auto photo = platform::Image::load(argv[1]);
  if (!photo) return std::fprintf(stderr, "still-scan: %s\n", photo.error().c_str()), 1;

  std::optional<ombrix::SniperResult> result;
  platform::OperationQueue queue;
  // The callback writes `result` by reference, so `result` must outlive the operation. The run
  // loop below polls it for completion.
  queue.addOperation(std::make_shared<ombrix::SniperOperation>(*photo, [&](ombrix::SniperResult r) { result = std::move(r); }));
  // The main run loop runs until the callback has stored a result or five minutes have passed.
  platform::RunLoop::main().runUntil([&] { return result.has_value(); }, std::chrono::minutes(5));
  if (!result) return std::fprintf(stderr, "the scan did not finish\n"), 1;
  // A result that tests false holds a SniperError. Its description goes to stdout and the exit
  // status is 1.
  if (!*result) {
    std::printf("SniperError: %s\n", result->error().description().c_str());
    return 1;
  }
  std::string codes;
  // Codes are joined with ", ", so codes A and B print as "codes: A, B".
  for (const auto& code : **result) codes += (codes.empty() ? "" : ", ") + code;
  std::printf("codes: %s\n", codes.c_str());
  return 0;
}

int main(int argc, char** argv) { return tools::finished("still-scan", run(argc, argv)); }
