/*
 * Wraps the quorb engine, AprilTag and OpenCV ArUco behind the Detector interface so the benchmark
 * can drive them alike. Each marker() draws a random member of its family as a Face, paired with
 * the id string the library should report for it. Each detect() hands a grey cv::Mat to the
 * library and turns what it finds into id strings, which the caller compares with the drawn id.
 * The quorb detector builds and releases an engine session inside every call, while the AprilTag
 * and ArUco detectors keep their library state for their whole lifetime. The three factory
 * functions at the end are the only way callers get instances.
 */
#include "detectors.h"

#include "ombrix/sx_engine.h"
#include "support/QuorbCode.h"

#include <apriltag/apriltag.h>
#include <apriltag/tag36h11.h>
#include <opencv2/aruco.hpp>

#include <cstdlib>

namespace fidcmp {
namespace {

class QuorbDetector final : public Detector {
public:
    const char* name() const override { return "quorb"; }

    // The first character is drawn from the four-character literal and the rest from the alphabet
    // until the code reaches kCodeLength, so every code has the full length encodeCode expects.
    Marker marker(std::mt19937_64& rng) const override {
        const auto& alphabet = quorbtest::kAlphabet;
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string code(1, "4567"[std::uniform_int_distribution<int>(0, 3)(rng)]);
        while (code.size() < quorbtest::kCodeLength) code += alphabet[pick(rng)];
        const auto cells = quorbtest::encodeCode(code);
        return {quorbFace(quorbtest::Tag{cells.value(), quorbtest::TagType::Ring, false}), code};
    }

    std::vector<std::string> detect(const cv::Mat& frame) override {
        std::vector<std::string> ids;
        sx_session* s = nullptr;
        // When a session cannot be created, the frame yields no ids, and the caller counts that as
        // a miss rather than an error.
        if (sx_session_create(&s, frame.cols, frame.rows, nullptr, 0, nullptr, &options_) != SX_OK) return ids;
        // frame.step is passed as the row stride, so frames whose rows are padded beyond cols
        // bytes are still read correctly.
        sx_preprocess(s, frame.data, 0, static_cast<int32_t>(frame.step), nullptr, 0, nullptr, 0);
        sx_detect_and_track(s);
        for (int32_t i = 0; i < sx_get_number_of_quorbs(s); ++i) {
            // Only codes read with SX_OK are kept. A tag the engine counts but cannot read adds
            // nothing to ids.
            char code[10];
            if (sx_get_quorb_vxcode(s, sx_get_quorb_id(s, i), code) == SX_OK) ids.emplace_back(code);
        }
        // The session is released on every call, so no engine state carries from one frame to the
        // next.
        sx_session_release(&s);
        return ids;
    }

private:
    const sx_options options_ = sx_options_make_default();
};

class AprilTagDetector final : public Detector {
public:
    // family_ is declared before detector_, so it is built first. The destructor frees them in the
    // reverse order, detector first.
    AprilTagDetector() : family_(tag36h11_create()), detector_(apriltag_detector_create()) {
        apriltag_detector_add_family(detector_, family_);
        // These settings follow the comparison's rules: decimation by 2 and a single thread.
        detector_->quad_decimate = 2;
        detector_->nthreads = 1;
    }
    ~AprilTagDetector() override {
        apriltag_detector_destroy(detector_);
        tag36h11_destroy(family_);
    }
    // Copying is deleted because a copy would share the two raw pointers and destroy them a second
    // time.
    AprilTagDetector(const AprilTagDetector&) = delete;
    AprilTagDetector& operator=(const AprilTagDetector&) = delete;

    const char* name() const override { return "apriltag"; }

    Marker marker(std::mt19937_64& rng) const override {
        const int id = std::uniform_int_distribution<int>(0, static_cast<int>(family_->ncodes) - 1)(rng);
        image_u8_t* image = apriltag_to_image(family_, id);
        // This cv::Mat only views image->buf. bitmapFace clones what it keeps, which is why the
        // buffer can be freed right after.
        const cv::Mat cells(image->height, image->width, CV_8U, image->buf, static_cast<std::size_t>(image->stride));
        Marker m{bitmapFace(cells), std::to_string(id)};
        // This build of the library does not export image_u8_destroy; the image and its
        // pixels are two plain heap blocks.
        std::free(image->buf);
        std::free(image);
        return m;
    }

    std::vector<std::string> detect(const cv::Mat& frame) override {
        // The image_u8_t points into the frame's own pixels with the frame's stride, so no copy is
        // made.
        image_u8_t image{frame.cols, frame.rows, static_cast<int32_t>(frame.step), frame.data};
        zarray_t* found = apriltag_detector_detect(detector_, &image);
        std::vector<std::string> ids;
        for (int i = 0; i < zarray_size(found); ++i) {
            apriltag_detection_t* d = nullptr;
            // Each element of the zarray is a pointer to a detection, copied out into d.
            zarray_get(found, i, &d);
            ids.push_back(std::to_string(d->id));
        }
        // The ids are already copied out as strings, so destroying the detections here leaves
        // nothing dangling.
        apriltag_detections_destroy(found);
        return ids;
    }

private:
    apriltag_family_t* family_;
    apriltag_detector_t* detector_;
};

class ArucoDetector final : public Detector {
public:
    const char* name() const override { return "aruco"; }

    Marker marker(std::mt19937_64& rng) const override {
        const int id = std::uniform_int_distribution<int>(0, dictionary_->bytesList.rows - 1)(rng);
        cv::Mat cells;
        // Side markerSize + 2 with one border bit gives one pixel per cell plus the black border
        // ring. For 4x4 markers that is a 6 x 6 bitmap, which bitmapFace then stretches over [-1,
        // 1]^2.
        cv::aruco::drawMarker(dictionary_, id, dictionary_->markerSize + 2, cells, 1);
        return {bitmapFace(cells), std::to_string(id)};
    }

    std::vector<std::string> detect(const cv::Mat& frame) override {
        std::vector<std::vector<cv::Point2f>> corners;
        std::vector<int> found;
        // Only the ids are compared, so the corners are collected and then ignored.
        cv::aruco::detectMarkers(frame, dictionary_, corners, found, parameters_);
        std::vector<std::string> ids;
        for (int id : found) ids.push_back(std::to_string(id));
        return ids;
    }

private:
    cv::Ptr<cv::aruco::Dictionary> dictionary_ = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
    cv::Ptr<cv::aruco::DetectorParameters> parameters_ = cv::aruco::DetectorParameters::create();
};

}  // namespace

std::unique_ptr<Detector> makeQuorbDetector() { return std::make_unique<QuorbDetector>(); }
std::unique_ptr<Detector> makeAprilTagDetector() { return std::make_unique<AprilTagDetector>(); }
std::unique_ptr<Detector> makeArucoDetector() { return std::make_unique<ArucoDetector>(); }

}  // namespace fidcmp
