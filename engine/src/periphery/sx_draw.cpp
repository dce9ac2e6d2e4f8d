// Stand-alone drawing and geometry helpers around homographies and camera
// images, for offline tooling.
#include "ombrix/sx_debug.h"

#include "ombrix/sx_homography.h"
#include "ombrix/sx_math.h"
#include "ombrix/sx_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// kBadArgument is returned for null pointers or unusable sizes, and kSingular when a projection or
// an inversion degenerates; 0 means success.
constexpr int32_t kBadArgument = 11;
constexpr int32_t kSingular = 6;

// The homography taking the four source points onto the four targets.
int32_t homog_from_four(const double* x, const double* y, const double* xp, const double* yp, double* out) {
    // The solver writes row-major straight into the caller's nine doubles through this 3x3 view,
    // and its status is passed back unchanged.
    sx_matrix_f64 H = sx_matrix_wrap_array_f64(out, 3, 3);
    return sx_points_to_homog_f64(x, y, 4, xp, yp, &H);
}

// C = A·B for row-major 3x3 matrices. C must not share storage with A or B, because each entry is
// written while later entries still read A and B.
void mul3(const double* A, const double* B, double* C) {
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            C[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
        }
    }
}

// The colour's top byte weights the pixel and 255 minus it weights the colour, so 0 paints the
// colour fully and 255 keeps the pixel. For a = 64, a colour channel of 200 and a pixel channel of
// 100: (191·200 + 64·100) / 255 = 44600 / 255 = 174. The result's top byte is always 0xFF.
uint32_t blend(uint32_t colour, uint32_t pixel) {
    const uint32_t a = colour >> 24;
    uint32_t out = 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t sum = (255 - a) * ((colour >> shift) & 0xFFu) + a * ((pixel >> shift) & 0xFFu);
        out |= (sum >= 65025 ? 255u : sum / 255) << shift;
    }
    return out;
}

}  // namespace

extern "C" {

// When downsample is nonzero both sides are halved, rounding down. Chroma rows hold interleaved
// pairs, so their byte width is the luma width rounded up to even, and their count is the luma
// rows rounded up by half. For a 641x481 rect without downsampling: 641x481 luma, 642 chroma bytes
// per row, 241 chroma rows. With downsampling: 320x240 luma, 320 bytes, 120 rows.
void sx_compute_display_sizes(sx_roi rect, int32_t downsample, int32_t* luma_width, int32_t* luma_height,
                              int32_t* luma_row_length, int32_t* chroma_row_bytes, int32_t* chroma_rows,
                              int32_t* chroma_row_length) {
    const int32_t w = downsample != 0 ? rect.width / 2 : rect.width;
    const int32_t h = downsample != 0 ? rect.height / 2 : rect.height;
    *luma_width = w;
    *luma_height = h;
    *luma_row_length = w;
    *chroma_row_bytes = 2 * ((w + 1) / 2);
    *chroma_rows = (h + 1) / 2;
    *chroma_row_length = *chroma_row_bytes;
}

// The points keep their order: point k becomes the target of the k-th corner of the square used by
// the array form.
int32_t sx_make_homog_from_points(double homography[9], double x0, double y0, double x1, double y1, double x2,
                                  double y2, double x3, double y3) {
    const double x[4] = {x0, x1, x2, x3};
    const double y[4] = {y0, y1, y2, y3};
    return sx_make_homog_from_points_array(homography, x, y);
}

// The corners (-1,1), (1,1), (1,-1), (-1,-1) of the square [-1,1]² are mapped in this order onto
// (x[k], y[k]).
int32_t sx_make_homog_from_points_array(double homography[9], const double x[4], const double y[4]) {
    static constexpr double kX[4] = {-1, 1, 1, -1};
    static constexpr double kY[4] = {1, 1, -1, -1};
    return homog_from_four(kX, kY, x, y, homography);
}

// Each of the points (1,0,d), (0,1,d), (-1,0,d), (0,-1,d) is carried by R X + t into camera space
// and by K into pixels. The homography then maps the tag-plane points (±1,0) and (0,±1) onto those
// pixels.
int32_t sx_shift_homog(const double K[9], const double R[9], const double t[3], double homography[9], double d) {
    static constexpr double kX[4] = {1, 0, -1, 0};
    static constexpr double kY[4] = {0, 1, 0, -1};
    double xp[4], yp[4];
    for (int32_t n = 0; n < 4; ++n) {
        const double X[3] = {kX[n], kY[n], d};
        double p[3], q[3];
        for (int32_t i = 0; i < 3; ++i) p[i] = R[3 * i] * X[0] + R[3 * i + 1] * X[1] + R[3 * i + 2] * X[2] + t[i];
        for (int32_t i = 0; i < 3; ++i) q[i] = K[3 * i] * p[0] + K[3 * i + 1] * p[1] + K[3 * i + 2] * p[2];
        // A point on the camera's plane has no pixel, so the fit is refused before the division.
        if (q[2] == 0.0) return kSingular;
        xp[n] = q[0] / q[2];
        yp[n] = q[1] / q[2];
    }
    return homog_from_four(kX, kY, xp, yp, homography);
}

// Output column j samples x0 + (x1 - x0)·j/(out_width-1), and rows follow the same rule, so both
// end points are hit. For out_width 3, x0 = -1 and x1 = 1 this gives -1, 0, 1. Sizes below 2 are
// refused because of that division.
int32_t sx_unwarp_image(const sx_image_u8* image, const double homography[9], int32_t out_width, int32_t out_height,
                        uint32_t* out, float x0, float y0, float x1, float y1) {
    if (image == nullptr || homography == nullptr || out == nullptr || out_width < 2 || out_height < 2) {
        return kBadArgument;
    }
    double h[9];
    // The copy gives a writable buffer to wrap, since the input is const.
    std::memcpy(h, homography, sizeof h);
    const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(h, 3, 3);
    // Columns are mapped and sampled in runs of at most 256, which fit the stack buffers.
    constexpr int32_t kChunk = 256;
    float tx[kChunk], ty[kChunk], px[kChunk], py[kChunk], v[kChunk];
    for (int32_t i = 0; i < out_height; ++i) {
        const float y = y0 + (y1 - y0) * static_cast<float>(i) / static_cast<float>(out_height - 1);
        for (int32_t j0 = 0; j0 < out_width; j0 += kChunk) {
            const int32_t n = std::min(kChunk, out_width - j0);
            for (int32_t k = 0; k < n; ++k) {
                tx[k] = x0 + (x1 - x0) * static_cast<float>(j0 + k) / static_cast<float>(out_width - 1);
                ty[k] = y;
            }
            sx_apply_homog_f32(&Hm, tx, ty, n, px, py);
            // The sampled values are taken as fractions of full scale: 0.5 becomes 127.5, which
            // truncates to 127, and anything outside [0,1] is clamped to 0 or 255.
            sx_img_interp_bilin_u8(image, px, py, n, v, 0.0f);
            uint32_t* row = out + static_cast<ptrdiff_t>(i) * out_width + j0;
            for (int32_t k = 0; k < n; ++k) {
                const float scaled = v[k] * 255.0f;
                const uint32_t g = scaled >= 255.0f ? 255u : (scaled > 0.0f ? static_cast<uint32_t>(scaled) : 0u);
                // Multiplying by 0x010101 copies the grey into the three low bytes, under an
                // opaque top byte.
                row[k] = 0xFF000000u | g * 0x010101u;
            }
        }
    }
    return 0;
}

// The average is taken over corner positions, not matrix entries. The four corners are mapped
// through each of the n row-major matrices, the images are averaged, and one homography is
// refitted to the averages. This corner order differs from sx_make_homog_from_points_array's.
int32_t sx_average_homogs(const double* homographies, int32_t n, double homography[9]) {
    if (homographies == nullptr || n <= 0) return kBadArgument;
    static constexpr double kX[4] = {-1, 1, 1, -1};
    static constexpr double kY[4] = {-1, -1, 1, 1};
    double sx[4] = {}, sy[4] = {};
    for (int32_t k = 0; k < n; ++k) {
        double h[9];
        // Each matrix is copied out of the flat array so it can be wrapped as a 3x3 view.
        std::memcpy(h, homographies + static_cast<ptrdiff_t>(9) * k, sizeof h);
        const sx_matrix_f64 Hm = sx_matrix_wrap_array_f64(h, 3, 3);
        double x[4], y[4];
        sx_apply_homog_f64(&Hm, kX, kY, 4, x, y);
        for (int32_t c = 0; c < 4; ++c) {
            sx[c] += x[c];
            sy[c] += y[c];
        }
    }
    for (int32_t c = 0; c < 4; ++c) {
        sx[c] /= n;
        sy[c] /= n;
    }
    return homog_from_four(kX, kY, sx, sy, homography);
}

// NV21 layout: width·height luma bytes, followed by rows of width bytes holding V,U pairs. Each
// pair serves two columns, and each chroma row serves two luma rows (row i/2). The width must be
// even so that every pair is complete.
int32_t sx_nv21_to_abgr(const uint8_t* nv21, int32_t width, int32_t height, uint32_t* out) {
    if (nv21 == nullptr || out == nullptr || width <= 0 || height <= 0 || width % 2 != 0) return kBadArgument;
    const uint8_t* chroma = nv21 + static_cast<ptrdiff_t>(width) * height;
    // The sums are fixed point with ten fractional bits: clamping to [0, 262143] and shifting by
    // 10 yields 0..255.
    auto channel = [](int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 262143) >> 10); };
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t* luma = nv21 + static_cast<ptrdiff_t>(i) * width;
        const uint8_t* pairs = chroma + static_cast<ptrdiff_t>(i / 2) * width;
        uint32_t* row = out + static_cast<ptrdiff_t>(i) * width;
        for (int32_t j = 0; j < width; ++j) {
            // Luma below 16 is raised to 16, so its contribution is 0.
            const int32_t c = 1192 * (std::max<int32_t>(luma[j], 16) - 16);
            const int32_t v = pairs[j & ~1] - 128;
            const int32_t u = pairs[(j & ~1) + 1] - 128;
            const uint32_t r = channel(c + 1634 * v);
            const uint32_t g = channel(c - 833 * v - 400 * u);
            const uint32_t b = channel(c + 2066 * u);
            // Red goes in the low byte and blue in bits 16–23, under an opaque top byte.
            row[j] = 0xFF000000u | (b << 16) | (g << 8) | r;
        }
    }
    return 0;
}

// Blends the colour into every pixel whose centre lies inside the image of the tag-plane circle of
// radius r about the origin. P turns the homography's output, where 0 and 1 are the outer edges of
// the picture, into pixel units whose integer positions are pixel centres: u = 1 gives x = width -
// 0.5.
int32_t sx_color_ellipse(const double homography[9], uint32_t* pixels, int32_t width, int32_t height,
                         uint32_t colour, double r) {
    if (homography == nullptr || pixels == nullptr || width <= 0 || height <= 0) return kBadArgument;
    // G: tag coordinates to pixels; the circle's conic carried to pixels is
    // G^-T diag(1, 1, -r^2) G^-1, negative inside whatever the scale of G.
    const double P[9] = {static_cast<double>(width), 0, -0.5, 0, static_cast<double>(height), -0.5, 0, 0, 1};
    double G[9], F[9];
    mul3(P, homography, G);
    const sx_matrix_f64 Gm = sx_matrix_wrap_array_f64(G, 3, 3);
    sx_matrix_f64 Fm = sx_matrix_wrap_array_f64(F, 3, 3);
    const double det = sx_matrix_inverse_3x3_64f(&Gm, &Fm);
    // Near-singular or non-finite inverses are refused, using an absolute threshold of the double
    // epsilon.
    if (!(std::fabs(det) > 2.220446049250313e-16) || !std::isfinite(det)) return kSingular;
    const double d[3] = {1.0, 1.0, -r * r};
    double C[9];
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            // C = Fᵀ·diag(d)·F with F = G⁻¹, accumulated term by term over the three diagonal
            // entries.
            C[3 * i + j] = F[i] * d[0] * F[j] + F[3 + i] * d[1] * F[3 + j] + F[6 + i] * d[2] * F[6 + j];
        }
    }
    for (int32_t i = 0; i < height; ++i) {
        const double y = i;
        // Row i: C00 x^2 + (2 C01 y + 2 C02) x + (C11 y^2 + 2 C12 y + C22).
        const double b = 2.0 * (C[1] * y + C[2]);
        const double c = C[4] * y * y + 2.0 * C[5] * y + C[8];
        uint32_t* row = pixels + static_cast<ptrdiff_t>(i) * width;
        for (int32_t j = 0; j < width; ++j) {
            const double x = j;
            // Every pixel of every row is tested, so the cost is width·height evaluations whatever
            // the ellipse's size.
            if (C[0] * x * x + b * x + c < 0.0) row[j] = blend(colour, row[j]);
        }
    }
    return 0;
}

}  // extern "C"
