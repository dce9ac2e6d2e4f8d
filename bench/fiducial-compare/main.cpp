// Compares the quorb engine with AprilTag 3 (tag36h11) and OpenCV ArUco (DICT_4X4_50) on the
// same frames, and measures the engine's heap over many frames.
//
// Fairness rules:
// - Same frame sizes (640x480, 1280x720, 1920x1080), same camera and pose model (the quorb
//   renderer's: focal length the frame's larger side, tilt about the horizontal axis, roll in
//   the marker's plane), same supersampling, print levels, blur and noise for every family.
// - Equal size: a marker's outer edge spans the same number of pixels on a face-on view. For a
//   quorb that is the outer diameter of its ring; for a square marker it is the side of its
//   outer black border. Both markers then fill the same face-on bounding box.
// - Every frame of a row has one marker at a random roll, a random place near the frame centre
//   and a random code or id; frame i of a row uses the same roll, place and noise seed for all
//   three families.
// - Single-threaded, each detector's default options (AprilTag: quad_decimate 2, nthreads 1).
//   The quorb engine runs as the scanner runs it: one session per frame, created, fed,
//   searched and released inside the timed call.
// - A frame's time is the best of three runs on a marker frame, one run on a background frame;
//   a row shows the median over its frames.
// - A frame counts as detected when the detector reports the drawn code or id. Any other id
//   reported, on a marker frame or on a background frame, is a false detection.
//
// Rows change one setting of a base look (diameter 120 px, tilt 20 degrees, blur sigma 0.5 px,
// no noise): diameter 30 to 400 px (left out where a square of that side would not fit the
// frame at every roll), tilt 0 to 70 degrees, blur sigma 0 to 3 px, noise sigma 0 to 20 grey
// levels. Quorbs are ring tags on a positive print, the engine's default layout.
//
// Background frames are windows of the photographs under /usr/share/backgrounds (Debian's
// wallpaper packages), resized to the frame sizes: 10,000 frames split over the three sizes.
// The heap is read (mallinfo2) after a warm-up and again after 10,000 frames of one-session-
// per-frame scanning, marker and background frames in turn.
//
// Usage: bench-fiducial-compare [--quick] [--backgrounds FOLDER]
//   --quick  fewer frames per row, 300 background frames and 1,000 heap frames.
#include "detectors.h"
#include "frames.h"

#include "ombrix/sx_engine.h"
#include "ombrix/sx_testing.h"

#include <opencv2/core/utility.hpp>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fidcmp::Detector;
using fidcmp::Look;

struct Settings {
    int framesPerRow = 24;
    int backgroundFrames = 10000;
    int heapFrames = 10000;
    std::string backgrounds = "/usr/share/backgrounds";
};

struct FrameSize {
    int width, height;
};
constexpr FrameSize kSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};

// ---- statistics ---------------------------------------------------------------------------

// What one detector did over a set of frames.
struct Tally {
    std::vector<double> ms;
    int detected = 0;
    int falseDetections = 0;
    int framesWithFalse = 0;

    void add(double millis, const std::vector<std::string>& ids, const std::string& drawn) {
        ms.push_back(millis);
        const auto wrong =
            static_cast<int>(std::count_if(ids.begin(), ids.end(), [&](const std::string& id) { return id != drawn; }));
        detected += wrong < static_cast<int>(ids.size()) ? 1 : 0;
        falseDetections += wrong;
        framesWithFalse += wrong > 0 ? 1 : 0;
    }
    void add(const Tally& other) {
        ms.insert(ms.end(), other.ms.begin(), other.ms.end());
        detected += other.detected;
        falseDetections += other.falseDetections;
        framesWithFalse += other.framesWithFalse;
    }
    double median() const {
        if (ms.empty()) return NAN;
        std::vector<double> v = ms;
        const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), mid, v.end());
        return *mid;
    }
    double rate() const { return ms.empty() ? NAN : 100.0 * detected / static_cast<double>(ms.size()); }
};

using Tallies = std::vector<Tally>;  // one per detector, in the detectors' order

// Runs the detector on the frame `runs` times and adds the fastest time and the first answer to
// the tally: the best of a few runs keeps other work on a shared machine out of the figure.
void timeDetection(Detector& detector, const cv::Mat& frame, const std::string& drawn, Tally& tally, int runs) {
    std::vector<std::string> ids;
    double best = INFINITY;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> found = detector.detect(frame);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        if (run == 0) ids = std::move(found);
    }
    tally.add(best, ids, drawn);
}

// ---- printing -----------------------------------------------------------------------------

// Marker frames show detection rates, background frames false detections.
enum class Count { Rate, False };

void printHeader(const char* first, const std::vector<std::unique_ptr<Detector>>& detectors, Count count) {
    std::printf("%-14s |", first);
    for (const auto& d : detectors) std::printf(" %8.8s", d->name());
    std::printf(" | %6s |", "q/at");
    for (const auto& d : detectors) std::printf(" %8.8s", d->name());
    std::printf("\n%-14s |", "");
    for (std::size_t i = 0; i < detectors.size(); ++i) std::printf(" %8s", "ms");
    std::printf(" | %6s |", "time");
    for (std::size_t i = 0; i < detectors.size(); ++i) std::printf(" %8s", count == Count::Rate ? "found %" : "false");
    std::printf("\n");
}

// Median times, the quorb / AprilTag time ratio and the detection rates or false detections.
void printRow(const std::string& label, const Tallies& t, Count count) {
    std::printf("%-14s |", label.c_str());
    for (const Tally& x : t) std::printf(" %8.2f", x.median());
    std::printf(" | %6.2f |", t[0].median() / t[1].median());
    for (const Tally& x : t) {
        if (count == Count::Rate)
            std::printf(" %8.1f", x.rate());
        else
            std::printf(" %8d", x.falseDetections);
    }
    std::printf("\n");
}

void printFalse(const char* what, const Tallies& t, const std::vector<std::unique_ptr<Detector>>& detectors) {
    std::printf("false detections on %s:", what);
    for (std::size_t i = 0; i < t.size(); ++i)
        std::printf(" %s %d (in %d frames)%s", detectors[i]->name(), t[i].falseDetections, t[i].framesWithFalse,
                    i + 1 < t.size() ? "," : "\n");
}

// ---- marker frames ------------------------------------------------------------------------

// The look every sweep starts from; a sweep changes one of its fields.
constexpr Look kBase{.diameter = 120, .tiltDeg = 20, .blurSigma = 0.5, .noiseSigma = 0};

struct Sweep {
    const char* name;
    double Look::*field;
    std::vector<double> values;
};

const std::array<Sweep, 4> kSweeps{{
    {"diameter", &Look::diameter, {30, 40, 50, 60, 80, 120, 200, 300, 400}},
    {"tilt", &Look::tiltDeg, {0, 15, 30, 45, 55, 60, 65, 70}},
    {"blur", &Look::blurSigma, {0, 0.5, 1, 1.5, 2, 3}},
    {"noise", &Look::noiseSigma, {0, 2, 5, 10, 15, 20}},
}};

// Room for a square of the diameter's side at any roll, with a margin for the tilt's perspective.
double extent(const Look& look) { return look.diameter * std::sqrt(2.0) * 1.1; }

// Runs per marker frame; background frames, many more, run once each.
constexpr int kMarkerRuns = 3;

// One row: the same frames for every detector, each with its own marker.
Tallies runRow(const std::vector<std::unique_ptr<Detector>>& detectors, Look look, int frames, std::mt19937_64& rng) {
    Tallies t(detectors.size());
    const double roomX = std::max(0.0, (look.width - extent(look)) / 4), roomY = std::max(0.0, (look.height - extent(look)) / 4);
    for (int i = 0; i < frames; ++i) {
        look.rollDeg = std::uniform_real_distribution<double>(0, 360)(rng);
        look.centreX = look.width / 2.0 + std::uniform_real_distribution<double>(-roomX, roomX)(rng);
        look.centreY = look.height / 2.0 + std::uniform_real_distribution<double>(-roomY, roomY)(rng);
        look.seed = rng();
        for (std::size_t d = 0; d < detectors.size(); ++d) {
            const fidcmp::Marker marker = detectors[d]->marker(rng);
            timeDetection(*detectors[d], fidcmp::render(marker.face, look), marker.id, t[d], kMarkerRuns);
        }
    }
    return t;
}

// Every sweep at one frame size, then the figures over all its frames.
void runSweeps(const std::vector<std::unique_ptr<Detector>>& detectors, FrameSize size, const Settings& settings,
                  std::mt19937_64& rng) {
    Tallies all(detectors.size());
    std::printf("\n== %dx%d, %d frames per row; base: diameter %.0f px, tilt %.0f deg, blur %.1f px, noise %.0f\n",
                size.width, size.height, settings.framesPerRow, kBase.diameter, kBase.tiltDeg, kBase.blurSigma,
                kBase.noiseSigma);
    printHeader("setting", detectors, Count::Rate);
    for (const Sweep& sweep : kSweeps) {
        for (double value : sweep.values) {
            Look look = kBase;
            look.width = size.width;
            look.height = size.height;
            look.*sweep.field = value;
            if (extent(look) > std::min(size.width, size.height)) continue;  // does not fit the frame
            const Tallies t = runRow(detectors, look, settings.framesPerRow, rng);
            char label[32];
            std::snprintf(label, sizeof label, "%s %g", sweep.name, value);
            printRow(label, t, Count::Rate);
            std::fflush(stdout);
            for (std::size_t d = 0; d < t.size(); ++d) all[d].add(t[d]);
        }
    }
    printRow("all frames", all, Count::Rate);
    printFalse("marker frames", all, detectors);
}

// ---- background frames --------------------------------------------------------------------

Tallies runBackgrounds(const std::vector<std::unique_ptr<Detector>>& detectors, const fidcmp::Backgrounds& pictures,
                       FrameSize size, int frames, std::mt19937_64& rng) {
    Tallies t(detectors.size());
    for (int i = 0; i < frames; ++i) {
        const cv::Mat frame = pictures.crop(rng, size.width, size.height);
        for (std::size_t d = 0; d < detectors.size(); ++d) timeDetection(*detectors[d], frame, "", t[d], 1);
    }
    return t;
}

// ---- heap ---------------------------------------------------------------------------------

std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The engine's heap after many frames of one-session-per-frame scanning, marker and background
// frames in turn, against the heap after a short warm-up.
void runHeap(const fidcmp::Backgrounds& pictures, int frames, std::mt19937_64& rng) {
    const auto quorb = fidcmp::makeQuorbDetector();
    std::vector<cv::Mat> pool;
    Look look = kBase;
    for (int i = 0; i < 8; ++i) {
        look.rollDeg = 45.0 * i;
        look.seed = rng();
        pool.push_back(fidcmp::render(quorb->marker(rng).face, look));
        pool.push_back(pictures.crop(rng, look.width, look.height));
    }
    constexpr int kWarmUp = 100;
    int found = 0;
    for (int i = 0; i < kWarmUp; ++i) quorb->detect(pool[i % pool.size()]);
    const std::size_t before = heapInUse();
    const int32_t liveBefore = sx_testing_live_allocations();
    for (int i = 0; i < frames; ++i) found += static_cast<int>(quorb->detect(pool[i % pool.size()]).size());
    const std::size_t after = heapInUse();
    std::printf("\n== heap: %d frames of 640x480 (half with a quorb, %d tags read), one session per frame\n", frames,
                found);
    if (before == 0)  // malloc is not glibc's, a sanitizer's say: mallinfo2 reads nothing
        std::printf("heap in use: not readable here;");
    else
        std::printf("heap in use %zu bytes before, %zu after: growth %lld bytes;", before, after,
                    static_cast<long long>(after) - static_cast<long long>(before));
    std::printf(" engine allocations still live: %d\n", sx_testing_live_allocations() - liveBefore);
}

int usage() {
    std::fprintf(stderr, "usage: bench-fiducial-compare [--quick] [--backgrounds FOLDER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quick") {
            settings.framesPerRow = 6;
            settings.backgroundFrames = 300;
            settings.heapFrames = 1000;
        } else if (arg == "--backgrounds" && i + 1 < argc) {
            settings.backgrounds = argv[++i];
        } else {
            return usage();
        }
    }
    const fidcmp::Backgrounds pictures = fidcmp::Backgrounds::load(settings.backgrounds);
    if (pictures.size() == 0) {
        std::fprintf(stderr, "bench-fiducial-compare: no JPEG or PNG pictures under %s (install mate-backgrounds)\n",
                     settings.backgrounds.c_str());
        return 1;
    }
    cv::setNumThreads(0);  // OpenCV runs everything on the calling thread

    std::vector<std::unique_ptr<Detector>> detectors;
    detectors.push_back(fidcmp::makeQuorbDetector());
    detectors.push_back(fidcmp::makeAprilTagDetector());
    detectors.push_back(fidcmp::makeArucoDetector());

    std::printf("quorb: engine %s, one session per frame; apriltag: tag36h11, quad_decimate 2, 1 thread; "
                "aruco: DICT_4X4_50, OpenCV %s\n",
                sx_get_version(), CV_VERSION);
    std::printf("time: median ms per frame (best of %d runs on marker frames); q/at: quorb time / apriltag time; found %%: frames whose drawn code "
                "or id was reported\n",
                kMarkerRuns);
    std::mt19937_64 rng(20261214);
    for (const FrameSize size : kSizes) runSweeps(detectors, size, settings, rng);

    std::printf("\n== background frames: %d crops of %zu pictures under %s\n", settings.backgroundFrames,
                pictures.size(), settings.backgrounds.c_str());
    printHeader("frame size", detectors, Count::False);
    Tallies allBackgrounds(detectors.size());
    const int sizes = static_cast<int>(std::size(kSizes));
    for (int k = 0; k < sizes; ++k) {
        const int frames = settings.backgroundFrames / sizes + (k < settings.backgroundFrames % sizes ? 1 : 0);
        const Tallies t = runBackgrounds(detectors, pictures, kSizes[k], frames, rng);
        printRow(std::to_string(kSizes[k].width) + "x" + std::to_string(kSizes[k].height), t, Count::False);
        std::fflush(stdout);
        for (std::size_t d = 0; d < t.size(); ++d) allBackgrounds[d].add(t[d]);
    }
    printFalse("background frames", allBackgrounds, detectors);

    runHeap(pictures, settings.heapFrames, rng);
    return 0;
}
