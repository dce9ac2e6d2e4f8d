// Pose of a tag in front of a pinhole camera: infinitesimal plane-based pose
// estimation (IPPE) from the full homography with a Gauss-Newton refinement,
// the direct decomposition of the homography, the known-ellipse pose used by
// tracking, and the rotation conversions (Rodrigues, x-y-z Euler angles).
#include "../sx_stages.h"

#include "ombrix/sx_decomp.h"
#include "ombrix/sx_homography.h"
#include "ombrix/sx_math.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using Mat3 = double[9];

// Four tag-plane points on the unit circle at 0°, 90°, 180° and 270°; every pose here is fitted to
// or scored on their images.
constexpr double kControlX[4] = {1.0, 0.0, -1.0, 0.0};
constexpr double kControlY[4] = {0.0, 1.0, 0.0, -1.0};

// Element access through the stride, for matrices and strided vectors alike.
double& at(sx_matrix_f64* A, int32_t i, int32_t j) { return A->data[i * A->stride + j]; }
double at(const sx_matrix_f64* A, int32_t i, int32_t j) { return A->data[i * A->stride + j]; }
double& at(sx_vector_f64* x, int32_t i) { return x->data[i * x->stride]; }
double at(const sx_vector_f64* x, int32_t i) { return x->data[i * x->stride]; }

// Copies the top-left 3 x 3 of A into a row-major array; store writes it back the same way.
void load(const sx_matrix_f64* A, Mat3 out) {
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) out[i * 3 + j] = at(A, i, j);
}

void store(const Mat3 m, sx_matrix_f64* A) {
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) at(A, i, j) = m[i * 3 + j];
}

void mul3(const Mat3 A, const Mat3 B, Mat3 C) {
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            C[i * 3 + j] = A[i * 3] * B[j] + A[i * 3 + 1] * B[3 + j] + A[i * 3 + 2] * B[6 + j];
}

// K = [[f, 0, cx], [0, f, cy], [0, 0, 1]] from intrinsics (f, cx, cy), one focal length for both
// axes.
void write_camera(const double intrinsics[3], sx_matrix_f64* K) {
    const Mat3 k = {intrinsics[0], 0, intrinsics[1], 0, intrinsics[0], intrinsics[2], 0, 0, 1};
    store(k, K);
}

// The control points' images through the homography, normalized by the
// intrinsics.
void normalized_controls(const double intrinsics[3], const sx_matrix_f64* H, double u[4], double v[4]) {
    // Pixel to normalised coordinates: with f = 800 and cx = 320, u = 400 becomes 0.1.
    sx_apply_homog_f64(H, kControlX, kControlY, 4, u, v);
    for (int32_t i = 0; i < 4; ++i) {
        u[i] = (u[i] - intrinsics[1]) / intrinsics[0];
        v[i] = (v[i] - intrinsics[2]) / intrinsics[0];
    }
}

// G: tag plane to normalized image, G22 = 1, estimated from the control points.
void plane_to_normalized(const double intrinsics[3], const double u[4], const double v[4], const sx_matrix_f64* H,
                         Mat3 G) {
    // Start from K^-1 H, which the estimate replaces whenever it succeeds.
    const double f = intrinsics[0], cx = intrinsics[1], cy = intrinsics[2];
    // For this K, row 0 of K⁻¹ H is (H0 − cx H2) / f, row 1 is (H1 − cy H2) / f and row 2 is H2
    // unchanged.
    for (int32_t j = 0; j < 3; ++j) {
        G[j] = (at(H, 0, j) - cx * at(H, 2, j)) / f;
        G[3 + j] = (at(H, 1, j) - cy * at(H, 2, j)) / f;
        G[6 + j] = at(H, 2, j);
    }
    sx_matrix_f64 Gm = sx_matrix_wrap_array_f64(G, 3, 3);
    (void)sx_points_to_homog_f64(kControlX, kControlY, 4, u, v, &Gm);
    // The estimate's status is ignored; after scaling to G22 = 1 the column (G02, G12) is the
    // normalised image of the tag origin, which ippe_rotations reads as p.
    const double g22 = G[8];
    for (int32_t i = 0; i < 9; ++i) G[i] /= g22;
}

// Least-squares translation for a rotation, from the control points' normalized
// images.
void translation_for(const Mat3 R, const double u[4], const double v[4], double t[3]) {
    // From u = (q0 + t0) / (q2 + t2), each control point gives t0 − u t2 = u q2 − q0 and the same
    // for v; the eight rows are summed into the normal equations AtA t = Atb.
    double AtA[9] = {};
    double Atb[3] = {};
    auto add_row = [&](const double a[3], double b) {
        for (int32_t i = 0; i < 3; ++i) {
            for (int32_t j = 0; j < 3; ++j) AtA[i * 3 + j] += a[i] * a[j];
            Atb[i] += a[i] * b;
        }
    };
    for (int32_t i = 0; i < 4; ++i) {
        const double q[3] = {R[0] * kControlX[i] + R[1] * kControlY[i], R[3] * kControlX[i] + R[4] * kControlY[i],
                             R[6] * kControlX[i] + R[7] * kControlY[i]};
        const double ax[3] = {1.0, 0.0, -u[i]};
        const double ay[3] = {0.0, 1.0, -v[i]};
        add_row(ax, u[i] * q[2] - q[0]);
        add_row(ay, v[i] * q[2] - q[1]);
    }
    double inv[9];
    const sx_matrix_f64 Am = sx_matrix_wrap_array_f64(AtA, 3, 3);
    sx_matrix_f64 Im = sx_matrix_wrap_array_f64(inv, 3, 3);
    // When the value returned by the 3 x 3 inverse has magnitude at most epsilon, t is set to zero
    // instead of solved.
    if (sx_abs_f64(sx_matrix_inverse_3x3_64f(&Am, &Im)) <= 2.220446049250313e-16) {
        t[0] = t[1] = t[2] = 0.0;
        return;
    }
    for (int32_t i = 0; i < 3; ++i) t[i] = inv[i * 3] * Atb[0] + inv[i * 3 + 1] * Atb[1] + inv[i * 3 + 2] * Atb[2];
}

// Squared distances summed over the four control points, in normalised units rather than pixels; Z
// is not checked.
double reprojection_error(const Mat3 R, const double t[3], const double u[4], const double v[4]) {
    double e = 0.0;
    for (int32_t i = 0; i < 4; ++i) {
        const double X = R[0] * kControlX[i] + R[1] * kControlY[i] + t[0];
        const double Y = R[3] * kControlX[i] + R[4] * kControlY[i] + t[1];
        const double Z = R[6] * kControlX[i] + R[7] * kControlY[i] + t[2];
        const double dx = X / Z - u[i];
        const double dy = Y / Z - v[i];
        e += dx * dx + dy * dy;
    }
    return e;
}

// The two rotations IPPE finds for the plane-to-normalized homography G.
void ippe_rotations(const Mat3 G, Mat3 R1, Mat3 R2) {
    // p is the normalised image of the tag origin, and J is the 2 x 2 derivative of G's projection
    // by the tag's x and y at that origin.
    const double px = G[2], py = G[5];
    const double J00 = G[0] - G[6] * px, J01 = G[1] - G[7] * px;
    const double J10 = G[3] - G[6] * py, J11 = G[4] - G[7] * py;

    // Rv turns the z axis onto the unit ray through (px, py, 1), its third column being (px, py,
    // 1) / s; it stays the identity when p is at the image centre.
    Mat3 Rv = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double w = sx_sqrt_f64(px * px + py * py);
    if (w >= 1e-16) {
        const double s = sx_sqrt_f64(px * px + py * py + 1.0);
        const double e = 1.0 / s - 1.0;
        const double g = sx_sqrt_f64(1.0 - 1.0 / (s * s));
        const double w2 = w * w;
        const Mat3 r = {px * px * e / w2 + 1,  px * py * e / w2,     px * g / w,
                        px * py * e / w2,      py * py * e / w2 + 1, py * g / w,
                        -px * g / w,           -py * g / w,          (px * px + py * py) * e / w2 + 1};
        std::memcpy(Rv, r, sizeof Rv);
    }

    // A = B^-1 J.
    const double B00 = Rv[0] - px * Rv[6], B01 = Rv[1] - px * Rv[7];
    // B is the 2 x 2 block of Rv corrected by p in the same way J was from G.
    const double B10 = Rv[3] - py * Rv[6], B11 = Rv[4] - py * Rv[7];
    const double det = B00 * B11 - B01 * B10;
    const double A00 = (B11 * J00 - B01 * J10) / det, A01 = (B11 * J01 - B01 * J11) / det;
    const double A10 = (-B10 * J00 + B00 * J10) / det, A11 = (-B10 * J01 + B00 * J11) / det;

    // k, l and m are the entries of AᵀA, so gamma is A's largest singular value, and dividing by
    // it gives the top two rows of the rotation's first two columns. Example A = I: gamma = 1, s1
    // = u2 = 1, s2 = u1 = 0, z1 = z2 = 0, and both rotations equal Rv.
    const double k = A00 * A00 + A10 * A10;
    const double l = A00 * A01 + A10 * A11;
    const double m = A01 * A01 + A11 * A11;
    const double gamma = sx_sqrt_f64((k + m + sx_sqrt_f64(4 * l * l + (k - m) * (k - m))) / 2.0);
    const double s1 = A00 / gamma, u1 = A10 / gamma;
    const double s2 = A01 / gamma, u2 = A11 / gamma;
    // Rounding can make these radicands slightly negative: a NaN pose otherwise.
    const double z1 = sx_sqrt_f64(std::max(0.0, 1.0 - s1 * s1 - u1 * u1));
    double z2 = sx_sqrt_f64(std::max(0.0, 1.0 - s2 * s2 - u2 * u2));
    // Orthogonal columns need z1 z2 = −(s1 s2 + u1 u2), and z1 is never negative, so z2 takes that
    // sign.
    if (-(s1 * s2 + u1 * u2) < 0) z2 = -z2;
    const double c1[3] = {s1, u1, z1};
    const double c2[3] = {s2, u2, z2};
    const double c3[3] = {c1[1] * c2[2] - c1[2] * c2[1], c1[2] * c2[0] - c1[0] * c2[2], c1[0] * c2[1] - c1[1] * c2[0]};
    const Mat3 first = {c1[0], c2[0], c3[0], c1[1], c2[1], c3[1], c1[2], c2[2], c3[2]};
    // second equals diag(1, 1, −1) · first · diag(1, 1, −1), so it has the same determinant and is
    // a rotation as well.
    const Mat3 second = {c1[0], c2[0], -c3[0], c1[1], c2[1], -c3[1], -c1[2], -c2[2], c3[2]};
    mul3(Rv, first, R1);
    mul3(Rv, second, R2);
}

// Projection through K [r1 r2 t] of the tag point (x, y).
void project(const double intrinsics[3], const Mat3 R, const double t[3], double x, double y, double* px,
             double* py) {
    // The tag point is (x, y, 0), so only R's first two columns matter.
    const double X = R[0] * x + R[1] * y + t[0];
    const double Y = R[3] * x + R[4] * y + t[1];
    const double Z = R[6] * x + R[7] * y + t[2];
    *px = intrinsics[0] * X / Z + intrinsics[1];
    *py = intrinsics[0] * Y / Z + intrinsics[2];
}

// x holds the rotation vector in entries 0 to 2 and the translation in entries 3 to 5.
void params_to_pose(const sx_vector_f64* x, Mat3 R, double t[3]) {
    double r[3] = {at(x, 0), at(x, 1), at(x, 2)};
    const sx_vector_f64 rv = sx_vector_wrap_array_f64(r, 3);
    sx_matrix_f64 Rm = sx_matrix_wrap_array_f64(R, 3, 3);
    sx_rodrigues_vec_to_mat(&rv, &Rm);
    for (int32_t i = 0; i < 3; ++i) t[i] = at(x, 3 + i);
}

// Pose to parameters (rotation vector, translation); false when the rotation
// cannot be converted.
bool pose_to_params(const Mat3 R, const double t[3], double x[6]) {
    // Fails only when sx_rodrigues_mat_to_vec reports an error, which comes from its SVD.
    Mat3 r;
    std::memcpy(r, R, sizeof r);
    const sx_matrix_f64 Rm = sx_matrix_wrap_array_f64(r, 3, 3);
    sx_vector_f64 rv = sx_vector_wrap_array_f64(x, 3);
    if (sx_rodrigues_mat_to_vec(&Rm, &rv) != SX_OK) return false;
    for (int32_t i = 0; i < 3; ++i) x[3 + i] = t[i];
    return true;
}

// Eight residuals: the pixel x and y differences of the four projected control points from their
// targets.
struct ReprojectionProblem {
    const double* intrinsics;
    double target_x[4];
    double target_y[4];
};

void reprojection_residuals(void* context, const sx_vector_f64* x, sx_vector_f64* r) {
    const auto* p = static_cast<const ReprojectionProblem*>(context);
    Mat3 R;
    double t[3];
    params_to_pose(x, R, t);
    for (int32_t i = 0; i < 4; ++i) {
        double px, py;
        project(p->intrinsics, R, t, kControlX[i], kControlY[i], &px, &py);
        at(r, 2 * i) = px - p->target_x[i];
        at(r, 2 * i + 1) = py - p->target_y[i];
    }
}

// Refines R and t so that the control points land on their images through H.
void refine_pose(const double intrinsics[3], const sx_matrix_f64* H, Mat3 R, double t[3],
                 sx_lsqnl_workspace* workspace) {
    // Targets are the control points' pixel images through H, so the refinement fits the pose to H
    // rather than to raw detections.
    ReprojectionProblem problem{intrinsics, {}, {}};
    sx_apply_homog_f64(H, kControlX, kControlY, 4, problem.target_x, problem.target_y);
    double x0[6], x[6];
    // R and t stay as given when they cannot be parameterised; otherwise the solver runs by
    // forward differences, its status and stop reason ignored, and the workspace must have 6
    // parameters and 8 residuals.
    if (!pose_to_params(R, t, x0)) return;
    (void)sx_lsqnonlin(workspace, reprojection_residuals, nullptr, &problem, x0, x, nullptr);
    const sx_vector_f64 xv = sx_vector_wrap_array_f64(x, 6);
    params_to_pose(&xv, R, t);
}

struct EllipseProblem {
    const double* intrinsics;
    Mat3 conic;
};

// Ten residuals: unit-circle points at 0°, 36°, …, 324° projected with the pose and put into the
// conic's quadratic form, each zero when the point lands on the ellipse.
void ellipse_residuals(void* context, const sx_vector_f64* x, sx_vector_f64* r) {
    const auto* p = static_cast<const EllipseProblem*>(context);
    Mat3 R;
    double t[3];
    params_to_pose(x, R, t);
    const double* C = p->conic;
    for (int32_t k = 0; k < 10; ++k) {
        const double a = 36.0 * k * 3.141592653589793 / 180.0;
        double u, v;
        project(p->intrinsics, R, t, sx_cos_f64(a), sx_sin_f64(a), &u, &v);
        const double q[3] = {u, v, 1.0};
        double value = 0.0;
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t j = 0; j < 3; ++j) value += q[i] * C[i * 3 + j] * q[j];
        at(r, k) = value;
    }
}

void write_pose(const Mat3 R, const double t[3], sx_matrix_f64* Rout, sx_vector_f64* tout) {
    store(R, Rout);
    for (int32_t i = 0; i < 3; ++i) at(tout, i) = t[i];
}

}  // namespace

extern "C" {

// R = c I + (1 − c) k kᵀ + s [k]× with angle |r| and unit axis k, the identity below epsilon.
// Example: r = (0, 0, π/2) gives [[0, −1, 0], [1, 0, 0], [0, 0, 1]].
void sx_rodrigues_vec_to_mat(const sx_vector_f64* r, sx_matrix_f64* R) {
    const double x = at(r, 0), y = at(r, 1), z = at(r, 2);
    const double angle = sx_sqrt_f64(x * x + y * y + z * z);
    if (angle < 2.220446049250313e-16) {
        const Mat3 I = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        store(I, R);
        return;
    }
    const double k[3] = {x / angle, y / angle, z / angle};
    const double c = sx_cos_f64(angle), s = sx_sin_f64(angle);
    const Mat3 K = {0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) at(R, i, j) = (i == j ? c : 0.0) + (1 - c) * k[i] * k[j] + s * K[i * 3 + j];
}

int32_t sx_rodrigues_mat_to_vec(const sx_matrix_f64* Rin, sx_vector_f64* r) {
    // Nearest orthonormal matrix U V first.
    Mat3 A, U, V, R;
    // sx_svd stores right singular vectors as rows of V, so U · V here is the usual U Vᵀ with unit
    // singular values; on SVD failure its status is returned and r is unwritten.
    load(Rin, A);
    double S[3];
    const sx_matrix_f64 Am = sx_matrix_wrap_array_f64(A, 3, 3);
    sx_matrix_f64 Um = sx_matrix_wrap_array_f64(U, 3, 3);
    sx_matrix_f64 Vm = sx_matrix_wrap_array_f64(V, 3, 3);
    sx_vector_f64 Sv = sx_vector_wrap_array_f64(S, 3);
    const int32_t status = sx_svd(&Am, &Um, &Sv, &Vm);
    if (status != SX_OK) return status;
    mul3(U, V, R);

    // The antisymmetric part gives 2 sin θ times the axis, s is sin θ and c is cos θ clamped
    // against rounding. For the matrix in the example above this gives (0, 0, 2), s = 1, c = 0, θ
    // = π/2, scale π/4 and r = (0, 0, π/2).
    double rx = R[7] - R[5], ry = R[2] - R[6], rz = R[3] - R[1];
    const double s = sx_sqrt_f64((rx * rx + ry * ry + rz * rz) / 4.0);
    double c = (R[0] + R[4] + R[8] - 1.0) / 2.0;
    c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
    const double angle = sx_acos_f64(c);
    double scale;
    if (s >= 1e-5) {
        scale = angle / (2.0 * s);
    } else if (c > 0) {
        // Tiny sine with positive cosine: a rotation near the identity, returned as the zero
        // vector.
        scale = 0.0;
    } else {
        // A half turn: the axis from the diagonal, signs from the off-diagonal.
        rx = sx_sqrt_f64(std::max((R[0] + 1.0) / 2.0, 0.0));
        // rx is taken nonnegative and the other signs follow from R01 and R02. Example diag(−1,
        // −1, 1): (0, 0, 1), angle π, r = (0, 0, π).
        ry = sx_sqrt_f64(std::max((R[4] + 1.0) / 2.0, 0.0));
        if (R[1] < 0) ry = -ry;
        rz = sx_sqrt_f64(std::max((R[8] + 1.0) / 2.0, 0.0));
        if (R[2] < 0) rz = -rz;
        // When rx is the smallest magnitude, R12 decides the relative sign of ry and rz.
        if (sx_abs_f64(rx) < sx_abs_f64(ry) && sx_abs_f64(rx) < sx_abs_f64(rz) && (R[5] > 0) != (ry * rz > 0)) rz = -rz;
        scale = angle / sx_sqrt_f64(rx * rx + ry * ry + rz * rz);
    }
    at(r, 0) = rx * scale;
    at(r, 1) = ry * scale;
    at(r, 2) = rz * scale;
    return SX_OK;
}

// R = Rx(a) · Ry(b) · Rz(c), multiplied in that order.
void sx_euler_to_mat_rot(double a, double b, double c, sx_matrix_f64* R) {
    const double ca = sx_cos_f64(a), sa = sx_sin_f64(a);
    const double cb = sx_cos_f64(b), sb = sx_sin_f64(b);
    const double cc = sx_cos_f64(c), sc = sx_sin_f64(c);
    const Mat3 Rx = {1, 0, 0, 0, ca, -sa, 0, sa, ca};
    const Mat3 Ry = {cb, 0, sb, 0, 1, 0, -sb, 0, cb};
    const Mat3 Rz = {cc, -sc, 0, sc, cc, 0, 0, 0, 1};
    Mat3 xy, xyz;
    mul3(Rx, Ry, xy);
    mul3(xy, Rz, xyz);
    store(xyz, R);
}

// For that product R12 = −sin a cos b, R22 = cos a cos b, R02 = sin b, R01 = −cos b sin c and R00
// = cos b cos c, so the angles come back when cos b > 0, with b in [−π/2, π/2].
void sx_mat_rot_to_euler(const sx_matrix_f64* R, double* a, double* b, double* c) {
    const double r12 = at(R, 1, 2), r22 = at(R, 2, 2);
    *a = sx_atan2_f64(-r12, r22);
    *b = sx_atan2_f64(at(R, 0, 2), sx_sqrt_f64(r12 * r12 + r22 * r22));
    *c = sx_atan2_f64(-at(R, 0, 1), at(R, 0, 0));
}

// H = K [r1 r2 t] expanded for this K; H22 equals t_z, with no normalisation.
void sx_pke_pose_to_homography(const double intrinsics[3], const sx_matrix_f64* R, const sx_vector_f64* t,
                               sx_matrix_f64* H) {
    const double f = intrinsics[0], cx = intrinsics[1], cy = intrinsics[2];
    const Mat3 h = {f * at(R, 0, 0) + cx * at(R, 2, 0), f * at(R, 0, 1) + cx * at(R, 2, 1), f * at(t, 0) + cx * at(t, 2),
                    f * at(R, 1, 0) + cy * at(R, 2, 0), f * at(R, 1, 1) + cy * at(R, 2, 1), f * at(t, 1) + cy * at(t, 2),
                    at(R, 2, 0),                        at(R, 2, 1),                        at(t, 2)};
    store(h, H);
}

// Writes K, derives both IPPE poses from H and orders them so pose 1 has the lower reprojection
// error; with refine nonzero and a workspace of 6 parameters and 8 residuals both are refined in
// pixels and reordered. error1 ≤ error2 on return, both in normalised units against H's control
// images.
void sx_pose_ippe(const double intrinsics[3], const sx_matrix_f64* H, sx_matrix_f64* K, sx_matrix_f64* R1out,
                  sx_vector_f64* t1out, sx_matrix_f64* R2out, sx_vector_f64* t2out, double* error1, double* error2,
                  int32_t refine, sx_lsqnl_workspace* workspace) {
    write_camera(intrinsics, K);
    double u[4], v[4];
    normalized_controls(intrinsics, H, u, v);
    Mat3 G, R[2];
    plane_to_normalized(intrinsics, u, v, H, G);
    ippe_rotations(G, R[0], R[1]);
    double t[2][3], e[2];
    for (int32_t s = 0; s < 2; ++s) {
        translation_for(R[s], u, v, t[s]);
        e[s] = reprojection_error(R[s], t[s], u, v);
    }
    // Whole solutions are swapped so each R, t and error stay together.
    auto order = [&] {
        if (e[1] < e[0]) {
            Mat3 tmp;
            std::memcpy(tmp, R[0], sizeof tmp);
            std::memcpy(R[0], R[1], sizeof tmp);
            std::memcpy(R[1], tmp, sizeof tmp);
            for (int32_t i = 0; i < 3; ++i) std::swap(t[0][i], t[1][i]);
            std::swap(e[0], e[1]);
        }
    };
    order();
    if (refine != 0 && workspace != nullptr) {
        for (int32_t s = 0; s < 2; ++s) {
            refine_pose(intrinsics, H, R[s], t[s], workspace);
            e[s] = reprojection_error(R[s], t[s], u, v);
        }
        order();
    }
    write_pose(R[0], t[0], R1out, t1out);
    write_pose(R[1], t[1], R2out, t2out);
    *error1 = e[0];
    *error2 = e[1];
}

// Fits the start pose so the projected unit circle lies on the ellipse. Returns the conic status
// (6 for a degenerate axis), SX_ERR_ALLOCATION when the start rotation cannot be converted or the
// workspace cannot be made, otherwise SX_OK with the pose written whatever the solver's stop
// reason.
int32_t sx_pose_ke(const sx_matrix_f64* start_rotation, const sx_vector_f64* start_translation,
                   const double intrinsics[3], const sx_ell_params_f64* ellipse, sx_matrix_f64* rotation,
                   sx_vector_f64* translation) {
    EllipseProblem problem{intrinsics, {}};
    sx_ell_impl_f64 impl;
    const int32_t conic_status = sx_ell_params_to_impl_f64(ellipse, &impl);
    if (conic_status != SX_OK) return conic_status;
    sx_matrix_f64 Cm = sx_matrix_wrap_array_f64(problem.conic, 3, 3);
    sx_ell_impl_to_matrix_f64(&impl, &Cm);

    Mat3 R0;
    double t0[3];
    load(start_rotation, R0);
    for (int32_t i = 0; i < 3; ++i) t0[i] = at(start_translation, i);
    double x0[6], x[6];
    if (!pose_to_params(R0, t0, x0)) return SX_ERR_ALLOCATION;

    const sx_lsqnl_options options = sx_lsqnl_options_make_default();
    sx_lsqnl_workspace* workspace = nullptr;
    // A workspace per call of 6 parameters and 10 residuals, matching ellipse_residuals.
    if (sx_lsqnl_workspace_create(&workspace, &options, 6, 10) != SX_OK) return SX_ERR_ALLOCATION;
    (void)sx_lsqnonlin(workspace, ellipse_residuals, nullptr, &problem, x0, x, nullptr);
    sx_lsqnl_workspace_release(&workspace);
    const sx_vector_f64 xv = sx_vector_wrap_array_f64(x, 6);
    Mat3 R;
    double t[3];
    params_to_pose(&xv, R, t);
    write_pose(R, t, rotation, translation);
    return SX_OK;
}

// Each candidate at SX_STATE_DECODED or above gets its arrays wrapped, so the pose is written
// straight into the candidate, then a pose by IPPE (variant 1) or direct decomposition, and ends
// at SX_STATE_POSE; other candidates are untouched.
void sx_pose_for_all_quorbs(const double intrinsics[3], sx_candidate* candidates, int32_t count,
                            const sx_pose_options* options) {
    // Without a solver workspace the poses are computed unrefined.
    const sx_lsqnl_options solver_options = sx_lsqnl_options_make_default();
    // 6 parameters by 8 residuals, matching reprojection_residuals; if creation fails the pointer
    // stays null.
    sx_lsqnl_workspace* workspace = nullptr;
    (void)sx_lsqnl_workspace_create(&workspace, &solver_options, 6, 8);
    for (int32_t i = 0; i < count; ++i) {
        sx_candidate& c = candidates[i];
        if (c.state < SX_STATE_DECODED) continue;
        c.full_homog_m = sx_matrix_wrap_array_f64(c.full_homog, 3, 3);
        c.K_m = sx_matrix_wrap_array_f64(c.K, 3, 3);
        c.R_m = sx_matrix_wrap_array_f64(c.R, 3, 3);
        c.t_v = sx_vector_wrap_array_f64(c.t, 3);
        if (options->variant == 1) {
            c.R2_m = sx_matrix_wrap_array_f64(c.R2, 3, 3);
            c.t2_v = sx_vector_wrap_array_f64(c.t2, 3);
            sx_pose_ippe(intrinsics, &c.full_homog_m, &c.K_m, &c.R_m, &c.t_v, &c.R2_m, &c.t2_v, &c.reproj_error,
                         &c.reproj_error2, options->do_refinement, workspace);
        } else {
            // Direct decomposition: R from the scaled columns of G, made
            // orthonormal through its rotation vector, then refined.
            write_camera(intrinsics, &c.K_m);
            double u[4], v[4];
            normalized_controls(intrinsics, &c.full_homog_m, u, v);
            Mat3 G;
            plane_to_normalized(intrinsics, u, v, &c.full_homog_m, G);
            const double g0[3] = {G[0], G[3], G[6]}, g1[3] = {G[1], G[4], G[7]};
            // l is the mean length of G's first two columns, the homography's scale; dividing by
            // it gives near-unit columns and t = third column / l.
            const double l = (sx_sqrt_f64(g0[0] * g0[0] + g0[1] * g0[1] + g0[2] * g0[2]) +
                              sx_sqrt_f64(g1[0] * g1[0] + g1[1] * g1[1] + g1[2] * g1[2])) /
                             2.0;
            const double g2[3] = {g0[1] * g1[2] - g0[2] * g1[1], g0[2] * g1[0] - g0[0] * g1[2],
                                  g0[0] * g1[1] - g0[1] * g1[0]};
            // g2 keeps the cross product's length, e.g. up to 4 when both columns have length 2;
            // the round trip below replaces R with its nearest orthonormal matrix, so that length
            // does not reach the output.
            Mat3 R = {g0[0] / l, g1[0] / l, g2[0], g0[1] / l, g1[1] / l, g2[1], g0[2] / l, g1[2] / l, g2[2]};
            double t[3] = {G[2] / l, G[5] / l, G[8] / l};
            double x[6];
            // On a failed conversion R keeps the scaled columns as built.
            if (pose_to_params(R, t, x)) {
                const sx_vector_f64 xv = sx_vector_wrap_array_f64(x, 6);
                params_to_pose(&xv, R, t);
            }
            if (workspace != nullptr) refine_pose(intrinsics, &c.full_homog_m, R, t, workspace);
            write_pose(R, t, &c.R_m, &c.t_v);
        }
        c.state = SX_STATE_POSE;
    }
    // Release tolerates the null workspace left by a failed creation.
    sx_lsqnl_workspace_release(&workspace);
}

}  // extern "C"
