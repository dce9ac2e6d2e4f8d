// still-scan: scans one photo (PNG or JPEG, EXIF orientation applied) for
// quorb tags and prints their codes, or why there are none.

#include "ombrix/SniperOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/RunLoop.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: still-scan PHOTO\nPrints \"codes: C1, C2...\" or the scan's SniperError.\n", stderr);
    return 2;
  }
  auto photo = platform::Image::load(argv[1]);
  if (!photo) return std::fprintf(stderr, "%s\n", photo.error().c_str()), 1;

  std::optional<ombrix::SniperResult> result;
  platform::OperationQueue queue;
  queue.addOperation(std::make_shared<ombrix::SniperOperation>(*photo, [&](ombrix::SniperResult r) { result = std::move(r); }));
  platform::RunLoop::main().runUntil([&] { return result.has_value(); }, std::chrono::minutes(5));
  if (!result) return std::fprintf(stderr, "the scan did not finish\n"), 1;
  if (!*result) {
    std::printf("SniperError: %s\n", result->error().description().c_str());
    return 1;
  }
  std::string codes;
  for (const auto& code : **result) codes += (codes.empty() ? "" : ", ") + code;
  std::printf("codes: %s\n", codes.c_str());
  return 0;
}
