// Rendered tags run through stages 1 and 2, for the detection-stage tests.
#ifndef OMBRIX_TESTS_STAGES_FIXTURES_H
#define OMBRIX_TESTS_STAGES_FIXTURES_H

#include "engine_fixtures.h"
#include "support/QuorbRender.h"

#include <string>
#include <vector>

// An 8-bit image owning its pixels, rows a multiple of 16 bytes apart like
// the session's images.
struct OwnedImage {
    std::vector<uint8_t> pixels;
    sx_image_u8 image{};

    OwnedImage(int32_t width, int32_t height, uint8_t fill = 0)
        : pixels(static_cast<size_t>((width + 15) & ~15) * static_cast<size_t>(height), fill),
          image{width, height, (width + 15) & ~15, 0, pixels.data()} {}
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;

    uint8_t& at(int32_t x, int32_t y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(image.step) + static_cast<size_t>(x)];
    }
    sx_image_u8* get() { return &image; }
};

inline quorbtest::GreyImage render_tag(const quorbtest::TagPose& pose, int width, int height, bool negative = false) {
    quorbtest::Tag tag;
    tag.cells = *quorbtest::encodeCode("4abcdefgh");
    tag.negative = negative;
    quorbtest::RenderOptions options;
    options.width = width;
    options.height = height;
    auto image = quorbtest::renderTag(tag, pose, options);
    EXPECT_TRUE(image.has_value()) << image.error();
    return image.value_or(quorbtest::GreyImage{});
}

// A session over the whole image with the frame preprocessed and stages 1 and 2 run.
inline SessionPtr run_stages(const quorbtest::GreyImage& image, sx_options options = sx_options_make_default()) {
    SessionPtr s = make_session(image.width, image.height, options);
    if (s == nullptr) return s;
    EXPECT_EQ(sx_preprocess(s.get(), image.pixels.data(), 0, image.width, nullptr, 0, nullptr, 0), SX_OK);
    sx_stage1(s.get());
    sx_stage2(s.get());
    return s;
}

using Mat3 = std::array<double, 9>;

// H maps tag points to crop points up to a rotation R about the tag origin
// when truth^-1 H is that rotation: returns its 2 x 2 block's determinant
// and its largest deviation from an orthogonal matrix (after scaling to [2][2] = 1).
inline std::pair<double, double> rotation_residual(const Mat3& truth, const Mat3& H) {
    const Mat3 M = quorbtest::multiply(*quorbtest::inverse(truth), H);
    std::array<double, 9> m;
    for (int k = 0; k < 9; ++k) m[k] = M[k] / M[8];
    const double det = m[0] * m[4] - m[1] * m[3];
    const double off = std::max({std::fabs(m[0] - m[4]) * (det > 0), std::fabs(m[1] + m[3]) * (det > 0),
                                 std::fabs(m[0] + m[4]) * (det < 0), std::fabs(m[1] - m[3]) * (det < 0),
                                 std::fabs(m[2]), std::fabs(m[5]), std::fabs(m[6]), std::fabs(m[7]),
                                 std::fabs(std::fabs(det) - 1)});
    return {det, off};
}


#endif
