// Rendered tags with their true homography, for the decoding tests.
#ifndef OMBRIX_TESTS_DECODING_FIXTURES_H
#define OMBRIX_TESTS_DECODING_FIXTURES_H

#include "engine_fixtures.h"
#include "support/QuorbRender.h"

#include "../src/sx_stages.h"

#include <array>
#include <string>

struct RenderedTag {
    quorbtest::GreyImage image;
    quorbtest::TagView view;

    // Level 0 of a session over the whole frame: the image itself.
    sx_image_u8 level0() { return sx_image_u8{image.width, image.height, image.width, 0, image.pixels.data()}; }
};

struct RenderSpec {
    quorbtest::CellBits cells{};
    int type = 0;
    bool negative = false;
    quorbtest::TagPose pose{320, 240, 100, 0, 0, 1000};
    double blur = 0;
    double noise = 0;
    int width = 640;
    int height = 480;
};

inline quorbtest::CellBits cells_of(const char* code) {
    const auto cells = quorbtest::encodeCode(code);
    EXPECT_TRUE(cells.has_value()) << code;
    return cells.value_or(quorbtest::CellBits{});
}

inline RenderedTag render(const RenderSpec& spec) {
    quorbtest::Tag tag{spec.cells, spec.type == 1 ? quorbtest::TagType::Honeycomb : quorbtest::TagType::Ring,
                       spec.negative};
    quorbtest::RenderOptions options;
    options.width = spec.width;
    options.height = spec.height;
    options.blurSigma = spec.blur;
    options.noiseSigma = spec.noise;
    auto image = quorbtest::renderTag(tag, spec.pose, options);
    EXPECT_TRUE(image.has_value()) << image.error();
    const auto view = quorbtest::viewTag(spec.pose);
    EXPECT_TRUE(view.has_value());
    return RenderedTag{image.value_or(quorbtest::GreyImage{}), view.value_or(quorbtest::TagView{})};
}

// H R(angle): the truth turned about the tag centre, as the homography up to
// rotation leaves it.
inline std::array<double, 9> turned(const quorbtest::Mat3& H, double angle) {
    const quorbtest::Mat3 R{std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0, 1};
    return quorbtest::multiply(H, R);
}

// Largest distance in pixels between the images of a few tag points.
inline double homography_gap(const double* a, const quorbtest::Mat3& b) {
    quorbtest::Mat3 A;
    std::copy_n(a, 9, A.begin());
    double gap = 0;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.6, 0.0}, {0.0, 0.6}, {-0.6, 0.0}, {0.0, -0.6}}) {
        const auto p = quorbtest::mapPoint(A, x, y);
        const auto q = quorbtest::mapPoint(b, x, y);
        gap = std::max(gap, std::hypot(p[0] - q[0], p[1] - q[1]));
    }
    return gap;
}

#endif
