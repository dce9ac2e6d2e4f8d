// quorb-render: draws a synthetic quorb tag with a known code at a known pose into a PNG file,
// and prints what a decoder should find there.

#include "support/QuorbRender.h"
#include "support/QuorbSequence.h"
#include "tools/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace quorbtest;

// Passed to tools::printedHelp before any parsing. The ranges it states are the ones parse and run
// enforce, so a change to a limit below must also be made in this text.
constexpr std::string_view kUsage =
    "usage: quorb-render --code C [--type 0|1] [--negative] --size WxH --centre X,Y --radius R\n"
    "                    [--tilt DEG --roll DEG] [--blur SIGMA] [--noise SIGMA] [--background FILE]\n"
    "                    [-o out.png] [--print-truth] [--print-bits]\n"
    "                    [--sequence ROOT NAME [--frames N] [--step DX,DY] [--nv21]]\n"
    "The code may also be given alone: quorb-render --print-bits 4abcdefgh\n"
    "\n"
    "The tag's centre lands on pixel X,Y (pixel centres at integer coordinates); face-on, its\n"
    "outer circle has a radius of R pixels. --roll turns the tag in its plane from +x towards +y\n"
    "(clockwise on screen); --tilt then turns it about the horizontal axis, positive moving its top away, seen\n"
    "by a camera whose focal length is the image's larger side. --blur is a Gaussian sigma in\n"
    "pixels, --noise a Gaussian sigma in grey levels (fixed seed: the same arguments give the same\n"
    "image). --background is a PNG stretched over the image behind a square label.\n"
    "--print-truth prints the code, the type, the print, the homography from tag to pixel\n"
    "coordinates (row-major), and the outer and inner ellipses (centre x, centre y, semi-axes\n"
    "a >= b, angle of a in radians from +x towards +y). --print-bits prints the 80 cells, 1 dark.\n"
    "--sequence writes frames 1 to N (default 5) of the tag into the test-image sequence store\n"
    "ROOT/NAME/, its centre moving by DX,DY pixels (default 4,0) from frame to frame: as raw pairs\n"
    "(NNNN.dim.txt and NNNN.img.bin), or with --nv21 as NNNNNN.png pictures of whole NV21 frames.\n"
    "\n"
    "Ranges: --size from 1x1 to 4096x4096; --centre X,Y any finite numbers (off the image too);\n"
    "--radius above 0, below the image's larger side; --tilt strictly between -90 and 90; --roll\n"
    "any finite number; --blur from 0 to 10; --noise from 0 to 255; --frames from 1 to 9999;\n"
    "--step DX,DY each from -4096 to 4096. The files read and written are regular files only.\n";

// The largest side drawn: a picture of 4096x4096 takes about 80 MB while drawn.
constexpr int kMaxSide = 4096;
// The blur's cost grows with its sigma: at 10, a picture of the largest size
// is blurred in seconds.
constexpr double kMaxBlur = 10;
// Bound on each component of --step, in pixels. It is checked as |d| <= kMaxStep, so -4096 and
// 4096 are both accepted.
constexpr double kMaxStep = 4096;

// Everything parse reads from the command line. An optional that stays empty marks an option not
// given, which run reports when it needs it. The defaults draw a face-on Ring tag, not negative,
// with no blur or noise.
struct Arguments {
    std::optional<std::string> code;
    TagType type = TagType::Ring;
    bool negative = false;
    std::optional<std::pair<int, int>> size;
    std::optional<std::pair<double, double>> centre;
    std::optional<double> radius;
    double tilt = 0;
    double roll = 0;
    double blur = 0;
    double noise = 0;
    std::optional<std::string> background;
    std::optional<std::string> output;
    bool printTruth = false;
    bool printBits = false;
    std::optional<std::pair<std::string, std::string>> sequence;  // root, name
    SequenceOptions sequenceOptions;
};

// Parses the whole text as a T with std::from_chars. An empty text, leftover characters, a leading
// '+' or an out-of-range value give nothing, so "12px" and "" are both refused. For double,
// from_chars also accepts "inf" and "nan", which is why callers test finiteness.
template <typename T>
std::optional<T> number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits at the first separator only. "640x480" gives (640, 480), while "3x4x5" fails because
// "4x5" is not a whole number. A missing separator also fails.
template <typename T>
std::optional<std::pair<T, T>> numberPair(std::string_view text, char separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    const auto first = number<T>(text.substr(0, at));
    const auto second = number<T>(text.substr(at + 1));
    if (!first || !second) return std::nullopt;
    return std::pair{*first, *second};
}

// Shared by parse and run. parse can only check that the radius is positive and finite, because
// the upper bound depends on --size, which may come later on the line.
constexpr std::string_view kRadiusRange = "a number of pixels above 0, below the image's larger side";

// Reports a usage error through the shared tools helper under this tool's name and returns the
// status it gives.
int fail(const std::string& message) { return tools::badUsage("quorb-render", message); }

// A word made only of code characters; anything else (a file name, say) is
// not taken for the code given alone.
bool looksLikeCode(std::string_view word) {
    return !word.empty() && word.find_first_not_of(kAlphabet) == std::string_view::npos;
}

// Fills `args`; returns an error message for a bad command line.
std::optional<std::string> parse(const std::vector<std::string_view>& argv, Arguments& args) {
    // Words are read left to right, and an option given twice keeps its last value. --nv21,
    // --frames and --step only fill sequenceOptions, so they may come before or after --sequence.
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        // Consumes the next word as this option's value by advancing i, so the loop does not see
        // it again. At the end of the line it yields nothing, and the option reports what it
        // takes.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argv.size()) return std::nullopt;
            return argv[++i];
        };
        // Builds the message from the option as typed, e.g. "--blur takes a sigma from 0 to 10
        // pixels".
        auto bad = [&](std::string_view what) { return std::string(arg) + " takes " + std::string(what); };
        if (arg == "--negative") {
            args.negative = true;
        } else if (arg == "--print-truth") {
            args.printTruth = true;
        } else if (arg == "--print-bits") {
            args.printBits = true;
        } else if (arg == "--code") {
            const auto v = value();
            if (!v) return bad("a code");
            args.code = std::string(*v);
        } else if (arg == "--type") {
            const auto v = value();
            // Only the exact words "0" and "1" pass. "1" selects Honeycomb and "0" selects Ring.
            if (!v || (*v != "0" && *v != "1")) return bad("0 or 1");
            args.type = *v == "1" ? TagType::Honeycomb : TagType::Ring;
        } else if (arg == "--size") {
            const auto v = value();
            const auto size = v ? numberPair<int>(*v, 'x') : std::nullopt;
            const auto inRange = [](int side) { return side >= 1 && side <= kMaxSide; };
            if (!size || !inRange(size->first) || !inRange(size->second))
                return bad("WIDTHxHEIGHT from 1x1 to " + std::to_string(kMaxSide) + "x" + std::to_string(kMaxSide));
            args.size = size;
        } else if (arg == "--centre") {
            const auto v = value();
            const auto centre = v ? numberPair<double>(*v, ',') : std::nullopt;
            if (!centre || !std::isfinite(centre->first) || !std::isfinite(centre->second)) return bad("X,Y, finite numbers");
            args.centre = centre;
        } else if (arg == "--radius" || arg == "--tilt" || arg == "--roll" || arg == "--blur" || arg == "--noise") {
            const auto v = value();
            const auto x = v ? number<double>(*v) : std::nullopt;
            // Each within its range; a NaN is within none.
            if (arg == "--radius") {
                if (!x || !(*x > 0 && std::isfinite(*x))) return bad(kRadiusRange);
                args.radius = *x;
            } else if (arg == "--tilt") {
                // |x| < 90 is false for NaN and for both infinities, so no separate finiteness
                // test is needed.
                if (!x || !(std::abs(*x) < 90)) return bad("degrees strictly between -90 and 90");
                args.tilt = *x;
            } else if (arg == "--roll") {
                if (!x || !std::isfinite(*x)) return bad("a finite number of degrees");
                args.roll = *x;
            } else if (arg == "--blur") {
                // The closed range 0 to kMaxBlur also refuses infinities; 0 leaves the image
                // unblurred.
                if (!x || !(*x >= 0 && *x <= kMaxBlur)) return bad("a sigma from 0 to 10 pixels");
                args.blur = *x;
            } else {
                if (!x || !(*x >= 0 && *x <= 255)) return bad("a sigma from 0 to 255 grey levels");
                args.noise = *x;
            }
        } else if (arg == "--nv21") {
            // This only changes sequenceOptions, so without --sequence it has no effect on what is
            // written.
            args.sequenceOptions.form = FrameForm::Nv21Png;
        } else if (arg == "--sequence") {
            const auto root = value();
            // The name is read only if a root was. So "--sequence ROOT" at the end of the line
            // fails with the same message as a bare "--sequence".
            const auto name = root ? value() : std::nullopt;
            if (!name) return bad("a root folder and a sequence name");
            args.sequence = std::pair{std::string(*root), std::string(*name)};
        } else if (arg == "--frames") {
            const auto v = value();
            const auto n = v ? number<int>(*v) : std::nullopt;
            if (!n || *n < 1 || *n > 9999) return bad("a frame count from 1 to 9999");
            args.sequenceOptions.frames = *n;
        } else if (arg == "--step") {
            const auto v = value();
            const auto step = v ? numberPair<double>(*v, ',') : std::nullopt;
            const auto inRange = [](double d) { return std::abs(d) <= kMaxStep; };
            if (!step || !inRange(step->first) || !inRange(step->second)) return bad("DX,DY, each from -4096 to 4096 pixels");
            args.sequenceOptions.stepX = step->first;
            args.sequenceOptions.stepY = step->second;
        } else if (arg == "--background" || arg == "-o") {
            const auto v = value();
            if (!v) return bad("a file name");
            (arg == "-o" ? args.output : args.background) = std::string(*v);
        } else if (!arg.starts_with("-") && !args.code && looksLikeCode(arg)) {
            args.code = std::string(arg);
        } else if (arg.starts_with("-")) {
            return "unknown option " + std::string(arg);
        } else {
            return "unexpected argument " + std::string(arg) + " (the code goes alone or after --code, the output after -o)";
        }
    }
    // This is not a guarantee that the line is complete. run checks that the code, size, centre
    // and radius are present when it needs them.
    return std::nullopt;
}

// One truth line: the name, then centre x, centre y, semi-axes a and b and the angle, each to ten
// significant digits.
void printEllipse(const char* name, const Ellipse& e) {
    std::printf("%s %.10g %.10g %.10g %.10g %.10g\n", name, e.x, e.y, e.a, e.b, e.angle);
}

int run(const Arguments& args) {
    if (!args.code) return fail("no code given");
    // The code is encoded before anything else, so a bad code fails even when only --print-bits
    // was asked for.
    const auto cells = encodeCode(*args.code);
    if (!cells) return fail(cells.error());
    if (args.printBits) std::printf("%s\n", cellsToString(*cells).c_str());
    // With only --print-bits the tool stops here, so size, centre and radius are not required.
    // With nothing asked at all, it is a usage error.
    if (!args.output && !args.sequence && !args.printTruth)
        return args.printBits ? 0 : fail("nothing to do: give -o, --sequence, --print-truth or --print-bits");

    if (!args.size || !args.centre || !args.radius) return fail("drawing needs --size, --centre and --radius");
    const auto [width, height] = *args.size;
    // The camera's focal length follows the image size, so a tilt looks alike at any size.
    if (!(*args.radius < std::max(width, height))) return fail("--radius takes " + std::string(kRadiusRange));
    // The last field is the focal length, the image's larger side: 640 for a 640x480 image. The
    // radius was checked against the same value.
    const TagPose pose{args.centre->first, args.centre->second, *args.radius, args.tilt, args.roll,
                       static_cast<double>(std::max(width, height))};
    const auto view = viewTag(pose);
    if (!view) return fail(view.error());

    if (args.printTruth) {
        // The tag's outer circle has radius 1 in tag coordinates and the inner one kInnerRadius.
        // Each is mapped through the homography and must come out as an ellipse, or the truth
        // cannot be printed.
        const auto outer = imageOfCircle(view->homography, 1.0);
        const auto inner = imageOfCircle(view->homography, kInnerRadius);
        if (!outer || !inner) return fail("the tag's circles do not appear as ellipses");
        // The type is printed as the enum's integer value and negative as 0 or 1. The homography
        // entries follow on the same line.
        std::printf("code %s\ntype %d\nnegative %d\nhomography", args.code->c_str(), static_cast<int>(args.type),
                    args.negative ? 1 : 0);
        for (double h : view->homography) std::printf(" %.12g", h);
        std::printf("\n");
        printEllipse("outer", *outer);
        printEllipse("inner", *inner);
    }
    // Truth alone needs no picture, so the background is neither read nor drawn.
    if (!args.output && !args.sequence) return 0;

    std::optional<GreyImage> background;
    if (args.background) {
        auto read = readPng(*args.background);
        // A background that cannot be read ends with status 1 and the reader's message, not with a
        // usage error.
        if (!read) {
            std::fprintf(stderr, "quorb-render: %s\n", read.error().c_str());
            return 1;
        }
        background = std::move(*read);
    }
    RenderOptions options;
    options.width = width;
    options.height = height;
    options.blurSigma = args.blur;
    options.noiseSigma = args.noise;
    // This points into the local optional, which outlives both the sequence writer and renderTag
    // below.
    options.background = background ? &*background : nullptr;
    const Tag tag{*cells, args.type, args.negative};
    // The sequence is written before the single PNG. If both are asked and the sequence fails, no
    // PNG is written.
    if (args.sequence) {
        const auto& [root, name] = *args.sequence;
        if (const auto written = writeMovingTagSequence(tag, pose, options, args.sequenceOptions, root, name); !written) {
            std::fprintf(stderr, "quorb-render: %s\n", written.error().c_str());
            return 1;
        }
        if (!args.output) return 0;
    }
    // The single picture uses the pose exactly as given, with the tag's centre at --centre.
    const auto image = renderTag(tag, pose, options);
    if (!image) return fail(image.error());
    if (const auto written = writePng(*image, *args.output); !written) {
        std::fprintf(stderr, "quorb-render: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Help is handled before parse sees the words. argv[0], the program name, is dropped.
static int run(int argc, char** argv) {
    if (tools::printedHelp(argc, argv, kUsage)) return 0;
    // These views point into argv, which lasts for the whole run, so the string_views parse stores
    // stay valid.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    Arguments args;
    if (const auto error = parse(arguments, args)) return fail(*error);
    return run(args);
}

int main(int argc, char** argv) { return tools::finished("quorb-render", run(argc, argv)); }
