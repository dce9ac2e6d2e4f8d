// metadata-scan: reads the machine-readable codes in one picture (PNG or
// JPEG) as the camera's metadata output does, and prints "KIND: text" for
// each, in the decoder's order.

#include "platform/media/Capture.h"
#include "platform/media/FrameSource.h"
#include "platform/media/Image.h"
#include "tools/CommandLine.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "usage: metadata-scan [--types KIND,KIND...] PICTURE\n"
    "Reads the codes in a PNG or JPEG picture and prints \"KIND: text\" for each.\n"
    "Kinds: aztec, code128, code39, code93, datamatrix, ean13, ean8, itf14, pdf417, qr, upce\n"
    "(all of them without --types). A UPC-A code is read as EAN-13 with a leading 0.\n";

// name is what --types accepts, label is what is printed, and type is the platform's metadata type
// string passed to the recognizer and compared in labelOf.
struct Kind {
  std::string_view name;
  std::string_view label;
  const char* type;
};

// Without --types, every type is passed in this table's order.
const Kind kKinds[] = {
    {"aztec", "AZTEC", platform::MetadataObjectType::aztec},
    {"code128", "CODE128", platform::MetadataObjectType::code128},
    {"code39", "CODE39", platform::MetadataObjectType::code39},
    {"code93", "CODE93", platform::MetadataObjectType::code93},
    {"datamatrix", "DATAMATRIX", platform::MetadataObjectType::dataMatrix},
    {"ean13", "EAN13", platform::MetadataObjectType::ean13},
    {"ean8", "EAN8", platform::MetadataObjectType::ean8},
    {"itf14", "ITF14", platform::MetadataObjectType::itf14},
    {"pdf417", "PDF417", platform::MetadataObjectType::pdf417},
    {"qr", "QR", platform::MetadataObjectType::qr},
    {"upce", "UPCE", platform::MetadataObjectType::upce},
};

// Returns null for a name not in the table, including an empty name.
const Kind* kindNamed(std::string_view name) {
  for (const auto& kind : kKinds)
    if (kind.name == name) return &kind;
  return nullptr;
}

// Matches by string content, not by pointer. A type missing from the table is printed as it is,
// and the returned view then points into the caller's string.
std::string_view labelOf(const std::string& type) {
  for (const auto& kind : kKinds)
    if (kind.type == type) return kind.label;
  return type;
}

}  // namespace

static int run(int argc, char** argv) {
  if (tools::printedHelp(argc, argv, kUsage)) return 0;
  std::vector<std::string> types;
  bool typesGiven = false;
  std::string picture;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--types") {
      if (i + 1 >= argc) return tools::badUsage("metadata-scan", "--types takes a list of kinds");
      typesGiven = true;
      std::istringstream list{std::string(argv[++i])};
      // Splits on commas. "qr,ean8" gives two kinds, and "qr,,ean8" gives an empty name that is
      // refused as unknown. A trailing comma adds no field, and an empty list gives no names at
      // all.
      for (std::string name; std::getline(list, name, ',');) {
        const Kind* kind = kindNamed(name);
        if (!kind) return tools::badUsage("metadata-scan", "unknown kind " + name);
        // Repeated --types options, and repeated kinds, all add to the same list.
        types.emplace_back(kind->type);
      }
    } else if (arg.starts_with("--")) {
      return tools::badUsage("metadata-scan", std::string("unknown option ") + argv[i]);
    } else if (!picture.empty()) {
      return tools::badUsage("metadata-scan", "one picture at a time");
    } else {
      picture = arg;
    }
  }
  if (picture.empty()) return tools::badUsage("metadata-scan", "no picture given");
  // This catches "--types ''", whose list held no names, so types stayed empty.
  if (typesGiven && types.empty()) return tools::badUsage("metadata-scan", "--types takes a list of kinds");
  if (!typesGiven)
    for (const auto& kind : kKinds) types.emplace_back(kind.type);

  auto image = platform::Image::load(picture);
  // The comma operator prints the error and then yields exit status 1.
  if (!image) return std::fprintf(stderr, "metadata-scan: %s\n", image.error().c_str()), 1;
  platform::ImageFileSource source(*image, 1, 0);
  auto sample = source.nextSample();
  // Only the first sample of the picture is read.
  if (!sample || !sample->imageBuffer) return std::fprintf(stderr, "metadata-scan: %s: no picture to read\n", picture.c_str()), 1;
  for (const auto& object : platform::recognizeMetadataObjects(*sample->imageBuffer, types)) {
    // Objects that are not machine-readable codes, and codes without a text value, are skipped.
    if (object.kind != platform::MetadataObjectKind::machineReadableCode || !object.stringValue) continue;
    const auto label = labelOf(object.type);
    std::printf("%.*s: %s\n", static_cast<int>(label.size()), label.data(), object.stringValue->c_str());
  }
  return 0;
}

// Returning through finished turns output that could not be written into status 1.
int main(int argc, char** argv) { return tools::finished("metadata-scan", run(argc, argv)); }
