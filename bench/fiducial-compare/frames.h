#pragma once
// Frames for the comparison: one marker seen by the quorb renderer's camera and pose model and
// blurred and noised the same way whatever its family, and background frames cut from
// photographs.

#include "support/QuorbRender.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fidcmp {

// A marker's print in tag coordinates, x right and y down: true where it is dark. The marker's
// outer edge is the unit circle (quorb) or the square [-1, 1]^2 (square markers); everything
// outside it is the light surround.
using Face = std::function<bool(double u, double v)>;

Face quorbFace(const quorbtest::Tag& tag);

// A square marker from a bitmap of its cells (dark below 128), as the marker libraries draw them:
// the bounding box of the dark pixels, the outer black border, fills [-1, 1]^2.
Face bitmapFace(const cv::Mat& cells);

// How the marker is seen. The outer edge spans `diameter` pixels across on a face-on view.
struct Look {
    int width = 640;
    int height = 480;
    double diameter = 120;
    double tiltDeg = 0;
    double rollDeg = 0;
    double centreX = 320;
    double centreY = 240;
    double blurSigma = 0;
    double noiseSigma = 0;
    std::uint64_t seed = 1;
};

// Anti-aliased by 4 x 4 supersampling, light 0.85 and dark 0.15 as the quorb renderer draws;
// then the Gaussian blur and the Gaussian noise. The camera's focal length is the frame's larger
// side. An 8-bit grey image of the look's size.
cv::Mat render(const Face& face, const Look& look);

// Photographs read as grey, cut into frames: a random window of the frame's aspect ratio,
// between a quarter and the whole of the picture's largest such window, mirrored at random,
// resized to the frame size.
class Backgrounds {
public:
    // Every JPEG and PNG file under the folder, searched recursively; pictures smaller than
    // 64 x 64 pixels are left out.
    static Backgrounds load(const std::string& folder);

    std::size_t size() const { return pictures_.size(); }
    cv::Mat crop(std::mt19937_64& rng, int width, int height) const;

private:
    std::vector<cv::Mat> pictures_;
};

}  // namespace fidcmp
