#pragma once
// The three detectors behind one interface: each draws its own markers and reports the ids it
// finds in a grey frame, single-threaded, with its default options.

#include "frames.h"

#include <opencv2/core.hpp>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fidcmp {

struct Marker {
    Face face;
    std::string id;  // what the detector reports for it
};

class Detector {
public:
    virtual ~Detector() = default;
    virtual const char* name() const = 0;
    // A marker of the detector's family, chosen at random.
    virtual Marker marker(std::mt19937_64& rng) const = 0;
    // Ids of every marker found in the 8-bit grey frame.
    virtual std::vector<std::string> detect(const cv::Mat& frame) = 0;
};

// The quorb engine as the scanner runs it: one session per frame, default options.
std::unique_ptr<Detector> makeQuorbDetector();
// AprilTag 3, tag36h11, quad_decimate 2, one thread.
std::unique_ptr<Detector> makeAprilTagDetector();
// OpenCV ArUco, DICT_4X4_50, default detector parameters.
std::unique_ptr<Detector> makeArucoDetector();

}  // namespace fidcmp
