// Eigenvalues and right eigenvectors of real nonsymmetric matrices: balancing,
// Householder reduction to Hessenberg form, Francis double-shift QR iteration
// to real Schur form, and back-substitution on the quasi-triangular factor
// with overflow-safe scaling.
#include "ombrix/sx_decomp.h"

#include "sx_linalg_inline.h"
#include "sx_numerics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

using namespace sx;

// kSafeMin sets smlnum in right_eigenvectors, the threshold below which the eigenvector solves
// treat a divisor as too small.
constexpr double kSafeMin = DBL_MIN;
// These two coefficients are used only by the exceptional shift in qr_step: x = h + 0.75 s and
// cross = -0.4375 s².
constexpr double kShiftCoeff1 = 0.75;
constexpr double kShiftCoeff2 = -0.4375;

// Zero counts as positive. standardize relies on this when it compares the signs of b and c.
inline double sign_of(double x) { return x >= 0.0 ? 1.0 : -1.0; }

// Position of the diagonal block B inside the workspace's full matrix.
int32_t block_top(const sx_eigen_francis_workspace* w, const sx_matrix_f64* B) {
    // A diagonal block starting at row and column t lies t*stride + t doubles past the start of H.
    // For example, with stride 5 and t = 2 the offset is 12, and 12 / 6 gives back 2.
    return static_cast<int32_t>((B->data - w->H->data) / (w->H->stride + 1));
}

void store_eval(sx_vector_f64complex* eval, sx_eigen_francis_workspace* w, double re, double im) {
    set(eval, w->n_evals, sx_complex{re, im});
    ++w->n_evals;
}

// Brings a 2 x 2 diagonal block to standard Schur form (either upper
// triangular, or equal diagonal entries with off-diagonal entries of opposite
// signs), carrying the rotation into the rest of H and into Z when wanted.
void standardize(sx_matrix_f64* A, sx_complex* ev1, sx_complex* ev2, sx_eigen_francis_workspace* w) {
    double a = at(A, 0, 0), b = at(A, 0, 1), c = at(A, 1, 0), d = at(A, 1, 1);
    double cs = 1.0, sn = 0.0;
    // With c == 0 nothing changes. For [[2,0],[5,3]] the b == 0 branch swaps the two diagonal
    // entries with cs = 0 and sn = 1, giving [[3,-5],[0,2]] and eigenvalues 3 and 2.
    if (c == 0.0) {
        // already upper triangular
    } else if (b == 0.0) {
        // swap rows and columns
        cs = 0.0;
        sn = 1.0;
        std::swap(a, d);
        b = -c;
        c = 0.0;
    } else if (a - d == 0.0 && sign_of(b) != sign_of(c)) {
        // complex pair with equal diagonal entries
    } else {
        const double tmp = a - d;
        double p = 0.5 * tmp;
        const double bcmax = std::max(std::fabs(b), std::fabs(c));
        const double bcmis = std::min(std::fabs(b), std::fabs(c)) * sign_of(b) * sign_of(c);
        const double scale = std::max(std::fabs(p), bcmax);
        // z is the scaled discriminant ((a-d)/2)² + bc, worked out without overflow. At or above 4
        // eps the eigenvalues are taken as real and distinct; otherwise the block is rotated so
        // its diagonal entries are equal.
        double z = p / scale * p + bcmax / scale * bcmis;
        if (z >= 4.0 * kEpsilon) {
            // real eigenvalues
            z = p + sign_of(p) * std::sqrt(scale) * std::sqrt(z);
            a = d + z;
            d -= bcmax / z * bcmis;
            const double tau = std::hypot(c, z);
            cs = z / tau;
            sn = c / tau;
            b -= c;
            c = 0.0;
        } else {
            // complex or nearly equal real eigenvalues: make the diagonal equal
            const double sigma = b + c;
            const double tau = std::hypot(sigma, tmp);
            cs = std::sqrt(0.5 * (1.0 + std::fabs(sigma) / tau));
            sn = -(p / (tau * cs)) * sign_of(sigma);
            const double aa = a * cs + b * sn;
            const double bb = -a * sn + b * cs;
            const double cc = c * cs + d * sn;
            const double dd = -c * sn + d * cs;
            a = aa * cs + cc * sn;
            b = bb * cs + dd * sn;
            c = -aa * sn + cc * cs;
            d = -bb * sn + dd * cs;
            const double mid = 0.5 * (a + d);
            // After the rotation both diagonal entries are set to their average. This removes
            // rounding so that the block matches the standard complex form.
            a = d = mid;
            if (c != 0.0) {
                if (b != 0.0) {
                    if (sign_of(b) == sign_of(c)) {
                        // real after all: reduce to upper triangular
                        const double sab = std::sqrt(std::fabs(b));
                        const double sac = std::sqrt(std::fabs(c));
                        p = sign_of(c) * sab * sac;
                        const double t = 1.0 / std::sqrt(std::fabs(b + c));
                        a = mid + p;
                        d = mid - p;
                        b -= c;
                        c = 0.0;
                        const double cs1 = sab * t;
                        const double sn1 = sac * t;
                        const double cs_new = cs * cs1 - sn * sn1;
                        sn = cs * sn1 + sn * cs1;
                        cs = cs_new;
                    }
                } else {
                    b = -c;
                    c = 0.0;
                    const double cs_old = cs;
                    cs = -sn;
                    sn = cs_old;
                }
            }
        }
    }

    // A remaining nonzero c marks a complex pair. Its imaginary part is sqrt|b|·sqrt|c|, the same
    // product right_eigenvectors uses for the pair.
    ev1->re = a;
    ev2->re = d;
    if (c == 0.0) {
        ev1->im = 0.0;
        ev2->im = 0.0;
    } else {
        const double im = std::sqrt(std::fabs(b)) * std::sqrt(std::fabs(c));
        ev1->im = im;
        ev2->im = -im;
    }
    at(A, 0, 0) = a;
    at(A, 0, 1) = b;
    at(A, 1, 0) = c;
    at(A, 1, 1) = d;

    // The rotation has been applied only to the 2 x 2 block itself. The rows to its right, the
    // columns above it and Z still need it to keep A = Z T Zᵀ consistent.
    if (w->compute_t == 0 && w->Z == nullptr) return;
    const int32_t n = w->size;
    const int32_t top = block_top(w, A);
    const int32_t bot = top + 1;
    if (w->compute_t != 0) {
        if (n - top > 2) {
            sx_vector_f64 x = subrow(w->H, top, top + 2, n - top - 2);
            sx_vector_f64 y = subrow(w->H, bot, top + 2, n - top - 2);
            drot(&x, &y, cs, sn);
        }
        if (top > 0) {
            sx_vector_f64 x = subcolumn(w->H, top, 0, top);
            sx_vector_f64 y = subcolumn(w->H, bot, 0, top);
            drot(&x, &y, cs, sn);
        }
    }
    if (w->Z != nullptr) {
        sx_vector_f64 x = column(w->Z, top);
        sx_vector_f64 y = column(w->Z, bot);
        drot(&x, &y, cs, sn);
    }
}

// Index of the lowest negligible subdiagonal entry of the active block (set to
// 0), or 0 when there is none.
int32_t find_small_subdiagonal(sx_matrix_f64* A) {
    // The scan runs from the bottom of the active block upward, so the lowest split is found
    // first. For a 4 x 4 block it tests entries (3,2), (2,1) and (1,0) in that order.
    for (int32_t i = A->rows - 1; i > 0; --i) {
        const double sub = at(A, i, i - 1);
        if (sub == 0.0 || std::fabs(sub) < kEpsilon * (std::fabs(at(A, i - 1, i - 1)) + std::fabs(at(A, i, i)))) {
            at(A, i, i - 1) = 0.0;
            return i;
        }
    }
    return 0;
}

// Scales a bulge vector to avoid overflow and underflow; the reflector built
// from it does not depend on its length.
void normalise_bulge(double* v, int32_t n) {
    // The vector is divided by its 1-norm, so (2, -2, 4) becomes (0.25, -0.25, 0.5). An all-zero
    // vector is left alone.
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) s += std::fabs(v[i]);
    if (s != 0.0)
        for (int32_t i = 0; i < n; ++i) v[i] /= s;
}

// Applies the reflector (tau, v) of `len` rows starting at row/column `i` of
// the active block H: to the whole Schur form when it is kept, else to the
// active block only; and to Z.
void apply_reflector(sx_matrix_f64* H, sx_eigen_francis_workspace* w, int32_t top, int32_t i, int32_t len,
                     int32_t left_col, int32_t right_rows, double tau, const sx_vector_f64* v) {
    const int32_t n = H->rows;
    // Keeping T needs the whole row range to the right and every row above, so both sides use
    // offsets relative to the full matrix. Without T, only the active block is updated.
    if (w->compute_t != 0) {
        sx_matrix_f64 m = submatrix(w->H, top + i, top + left_col, len, w->size - top - left_col);
        householder_hm(tau, v, &m);
        m = submatrix(w->H, 0, top + i, top + right_rows, len);
        householder_mh(tau, v, &m);
    } else {
        sx_matrix_f64 m = submatrix(H, i, left_col, len, n - left_col);
        householder_hm(tau, v, &m);
        m = submatrix(H, 0, i, right_rows, len);
        householder_mh(tau, v, &m);
    }
    if (w->Z != nullptr) {
        sx_matrix_f64 m = submatrix(w->Z, 0, top + i, w->size, len);
        householder_mh(tau, v, &m);
    }
}

// One implicit double-shift QR step on the active block H (at least 3 x 3).
void qr_step(sx_matrix_f64* H, sx_eigen_francis_workspace* w) {
    const int32_t n = H->rows;
    double x, y, cross;  // h(n-1, n-1), h(n-2, n-2), h(n-1, n-2) h(n-2, n-1) of the shift block
    // n_iter was already incremented by schur_decomp and is reset at each deflation. The
    // exceptional shift therefore fires at the 10th, 20th and later steps without a new
    // eigenvalue.
    if (w->n_iter % 10 == 0) {
        // exceptional shift after ten steps without a new eigenvalue
        const double s = std::fabs(at(H, n - 1, n - 2)) + std::fabs(at(H, n - 2, n - 3));
        x = at(H, n - 1, n - 1) + kShiftCoeff1 * s;
        y = x;
        cross = kShiftCoeff2 * s * s;
    } else {
        x = at(H, n - 1, n - 1);
        y = at(H, n - 2, n - 2);
        cross = at(H, n - 1, n - 2) * at(H, n - 2, n - 1);
        double disc = 0.5 * (y - x);
        disc = disc * disc + cross;
        // Example with y = 4, x = 1, cross = 0: disc = 1.5² = 2.25, its root is 1.5 and ave = 2.5.
        // Since |y| > |x|, x = (4 - 0) / (1.5 + 2.5) = 1, so the shift 1 is used twice.
        if (disc > 0.0) {
            // real shifts: use the one nearer h(n-1, n-1) twice
            disc = std::sqrt(disc);
            const double ave = 0.5 * (y + x);
            if (std::fabs(y) - std::fabs(x) > 0.0) {
                x = (y * x - cross) / (disc * sign_of(ave) + ave);
            } else {
                x = disc * sign_of(ave) + ave;
            }
            y = x;
            cross = 0.0;
        }
    }

    // These are the three nonzero entries of the first column of H² - (x+y)H + (xy - cross),
    // divided by h(1,0). This vector starts the bulge.
    const double t1 = y - at(H, 0, 0);
    const double t2 = x - at(H, 0, 0);
    double dat[3] = {(t1 * t2 - cross) / at(H, 1, 0) + at(H, 0, 1), at(H, 1, 1) - at(H, 0, 0) - t1 - t2, at(H, 2, 1)};
    normalise_bulge(dat, 3);

    // The block's position is needed only when updates reach beyond the active block, into the
    // full H or into Z.
    const int32_t top = (w->compute_t != 0 || w->Z != nullptr) ? block_top(w, H) : 0;
    sx_vector_f64 v3 = wrap(dat, 3);
    // Each pass chases the bulge one row down. Reflector i acts on rows i to i+2, and its columns
    // start at i-1, where the previous reflector left fill-in.
    for (int32_t i = 0; i < n - 2; ++i) {
        const double tau = householder_transform(&v3);
        if (tau != 0.0) {
            const int32_t q = std::max(0, i - 1);
            const int32_t r = std::min(i + 3, n - 1);
            apply_reflector(H, w, top, i, 3, q, r + 1, tau, &v3);
        }
        // The next reflector is built from column i below the diagonal. On the last pass only two
        // of these entries lie inside the block, so the third is 0.
        dat[0] = at(H, i + 1, i);
        dat[1] = at(H, i + 2, i);
        dat[2] = i < n - 3 ? at(H, i + 3, i) : 0.0;
        normalise_bulge(dat, 3);
    }
    normalise_bulge(dat, 2);
    sx_vector_f64 v2 = wrap(dat, 2);
    const double tau = householder_transform(&v2);
    // A final 2-row reflector on the last two rows clears the remaining bulge entry and restores
    // Hessenberg form.
    apply_reflector(H, w, top, n - 2, 2, n - 3, n, tau, &v2);
}

void schur_decomp(sx_matrix_f64 m, sx_vector_f64complex* eval, sx_eigen_francis_workspace* w) {
    int32_t n = m.rows;
    sx_complex ev1, ev2;
    // A block smaller than 3 x 3 is solved directly below. The iteration limit counts only steps
    // since the last deflation, because each found eigenvalue resets n_iter. If the limit is
    // reached, the eigenvalues of the remaining block are never stored, so n_evals stays below n.
    while (n > 2 && w->n_iter++ < w->max_iterations) {
        const int32_t q = find_small_subdiagonal(&m);
        if (q == 0) {
            qr_step(&m, w);
            continue;
        }
        // A split one or two rows from either end splits off a 1 x 1 or 2 x 2 block at once. The
        // loop then continues on the rest as a smaller view of the same storage.
        if (q == n - 1) {
            store_eval(eval, w, at(&m, q, q), 0.0);
            w->n_iter = 0;
            --n;
            m = submatrix(&m, 0, 0, n, n);
        } else if (q == n - 2) {
            sx_matrix_f64 v = submatrix(&m, q, q, 2, 2);
            standardize(&v, &ev1, &ev2, w);
            store_eval(eval, w, ev1.re, ev1.im);
            store_eval(eval, w, ev2.re, ev2.im);
            w->n_iter = 0;
            n -= 2;
            m = submatrix(&m, 0, 0, n, n);
        } else if (q == 1) {
            store_eval(eval, w, at(&m, 0, 0), 0.0);
            w->n_iter = 0;
            --n;
            m = submatrix(&m, 1, 1, n, n);
        } else if (q == 2) {
            sx_matrix_f64 v = submatrix(&m, 0, 0, 2, 2);
            standardize(&v, &ev1, &ev2, w);
            store_eval(eval, w, ev1.re, ev1.im);
            store_eval(eval, w, ev2.re, ev2.im);
            w->n_iter = 0;
            n -= 2;
            m = submatrix(&m, 2, 2, n, n);
        } else {
            // split in the middle: the lower block first, then the upper one
            schur_decomp(submatrix(&m, q, q, n - q, n - q), eval, w);
            schur_decomp(submatrix(&m, 0, 0, q, q), eval, w);
            // Both halves have been fully handled by the recursive calls, so n = 0 stops the loop
            // and skips the final small-block cases.
            n = 0;
        }
    }
    if (n == 1) {
        store_eval(eval, w, at(&m, 0, 0), 0.0);
        w->n_iter = 0;
    } else if (n == 2) {
        standardize(&m, &ev1, &ev2, w);
        store_eval(eval, w, ev1.re, ev1.im);
        store_eval(eval, w, ev2.re, ev2.im);
        w->n_iter = 0;
    }
}

// ---- eigenvectors of the quasi-triangular Schur factor ----

struct SolveResult {
    // scale is at most 1 and tells how much the right-hand side was shrunk to keep x finite. xnorm
    // is the largest entry magnitude of x (for complex entries, |re| + |im|).
    double scale;
    double xnorm;
};

// ---- small systems (ca A - z D) x = scale b, complete pivoting ----

constexpr double kSmallNum = 2.0 * DBL_MIN;
// kBigNum is about 2.2e307. A quotient is scaled down when it could exceed this.
constexpr double kBigNum = 1.0 / kSmallNum;  // overflow limit of the solves

// Pivot table of the 2 x 2 elimination over the column-major entries
// (c11, c21, c12, c22): for pivot position p, row k gives the entry that plays
// the role of the k-th entry after pivoting.
constexpr int kPivot[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
constexpr bool kRowSwap[4] = {false, true, false, true};
constexpr bool kColSwap[4] = {false, false, true, true};

// Solves (ca A - wr diag(d1, d2)) x = scale b for a 1 x 1 or 2 x 2 block A. A pivot smaller than
// smini is replaced by smini, so a singular block still yields a finite, large x rather than a
// division by zero.
SolveResult solve_real(double ca, double wr, double d1, double d2, double smin, const sx_matrix_f64* A,
                       const double* b, double* x) {
    const int32_t na = A->rows;
    const double smini = std::max(smin, kSmallNum);
    double scale = 1.0;
    if (na == 1) {
        double csr = ca * at(A, 0, 0) - wr * d1;
        double cnorm = std::fabs(csr);
        if (cnorm < smini) {
            csr = smini;
            cnorm = smini;
        }
        const double bnorm = std::fabs(b[0]);
        // Example: cnorm 1e-10 and bnorm 1e300 exceed kBigNum·cnorm ≈ 2.2e297. So scale = 1e-300
        // and x = 1 / 1e-10 = 1e10 instead of overflowing.
        if (cnorm < 1.0 && bnorm > 1.0 && bnorm > kBigNum * cnorm) scale = 1.0 / bnorm;
        x[0] = (b[0] * scale) / csr;
        return {scale, std::fabs(x[0])};
    }
    const double crv[4] = {ca * at(A, 0, 0) - wr * d1, ca * at(A, 1, 0), ca * at(A, 0, 1), ca * at(A, 1, 1) - wr * d2};
    double cmax = 0.0;
    int icmax = -1;
    // The pivot is the entry of largest magnitude among the four, in column-major order. kRowSwap
    // and kColSwap then say whether it lies in row 1 (indices 1 and 3) or column 1 (indices 2 and
    // 3).
    for (int j = 0; j < 4; ++j) {
        if (std::fabs(crv[j]) > cmax) {
            cmax = std::fabs(crv[j]);
            icmax = j;
        }
    }
    // When every entry is below smini, the matrix is treated as smini times the identity.
    if (cmax < smini) {
        const double bnorm = std::max(std::fabs(b[0]), std::fabs(b[1]));
        if (smini < 1.0 && bnorm > 1.0 && bnorm > kBigNum * smini) scale = 1.0 / bnorm;
        const double temp = scale / smini;
        x[0] = temp * b[0];
        x[1] = temp * b[1];
        return {scale, temp * bnorm};
    }
    const double ur11 = crv[icmax];
    const double cr21 = crv[kPivot[icmax][1]];
    const double ur12 = crv[kPivot[icmax][2]];
    const double cr22 = crv[kPivot[icmax][3]];
    const double ur11r = 1.0 / ur11;
    const double lr21 = ur11r * cr21;
    double ur22 = cr22 - ur12 * lr21;
    // The Schur complement after eliminating the pivot's row gets the same floor as a tiny 1 x 1
    // divisor.
    if (std::fabs(ur22) < smini) ur22 = smini;
    double br1 = kRowSwap[icmax] ? b[1] : b[0];
    double br2 = kRowSwap[icmax] ? b[0] : b[1];
    br2 -= lr21 * br1;
    const double bbnd = std::max(std::fabs(br1 * (ur22 * ur11r)), std::fabs(br2));
    // bbnd bounds both solution entries before division. The scale is chosen so that dividing by a
    // small ur22 stays below kBigNum.
    if (bbnd > 1.0 && std::fabs(ur22) < 1.0 && bbnd >= kBigNum * std::fabs(ur22)) scale = 1.0 / bbnd;
    const double xr2 = (br2 * scale) / ur22;
    const double xr1 = (scale * br1) * ur11r - xr2 * (ur11r * ur12);
    x[0] = kColSwap[icmax] ? xr2 : xr1;
    x[1] = kColSwap[icmax] ? xr1 : xr2;
    double xnorm = std::max(std::fabs(xr1), std::fabs(xr2));
    // A large x times a large coefficient could overflow in the caller's update of the remaining
    // right-hand side. Shrinking both x and scale by cmax / kBigNum prevents that.
    if (xnorm > 1.0 && cmax > 1.0 && xnorm > kBigNum / cmax) {
        const double temp = cmax / kBigNum;
        x[0] *= temp;
        x[1] *= temp;
        xnorm *= temp;
        scale *= temp;
    }
    return {scale, xnorm};
}

// b and x hold (re, im) pairs.
SolveResult solve_complex(double ca, double wr, double wi, double d1, double d2, double smin, const sx_matrix_f64* A,
                          const double* b, double* x) {
    const int32_t na = A->rows;
    const double smini = std::max(smin, kSmallNum);
    double scale = 1.0;
    if (na == 1) {
        double csr = ca * at(A, 0, 0) - wr * d1;
        double csi = -wi * d1;
        double cnorm = std::fabs(csr) + std::fabs(csi);
        if (cnorm < smini) {
            csr = smini;
            csi = 0.0;
            cnorm = smini;
        }
        const double bnorm = std::fabs(b[0]) + std::fabs(b[1]);
        if (cnorm < 1.0 && bnorm > 1.0 && bnorm > kBigNum * cnorm) scale = 1.0 / bnorm;
        const sx_complex q = sx_complex_div(sx_complex{scale * b[0], scale * b[1]}, sx_complex{csr, csi});
        x[0] = q.re;
        x[1] = q.im;
        return {scale, std::fabs(q.re) + std::fabs(q.im)};
    }
    const double crv[4] = {ca * at(A, 0, 0) - wr * d1, ca * at(A, 1, 0), ca * at(A, 0, 1), ca * at(A, 1, 1) - wr * d2};
    const double civ[4] = {-wi * d1, 0.0, 0.0, -wi * d2};
    double cmax = 0.0;
    int icmax = -1;
    for (int j = 0; j < 4; ++j) {
        if (std::fabs(crv[j]) + std::fabs(civ[j]) > cmax) {
            cmax = std::fabs(crv[j]) + std::fabs(civ[j]);
            icmax = j;
        }
    }
    if (cmax < smini) {
        const double bnorm = std::max(std::fabs(b[0]) + std::fabs(b[1]), std::fabs(b[2]) + std::fabs(b[3]));
        if (smini < 1.0 && bnorm > 1.0 && bnorm > kBigNum * smini) scale = 1.0 / bnorm;
        const double temp = scale / smini;
        for (int k = 0; k < 4; ++k) x[k] = temp * b[k];
        return {scale, temp * bnorm};
    }
    const double ur11 = crv[icmax], ui11 = civ[icmax];
    const double cr21 = crv[kPivot[icmax][1]], ci21 = civ[kPivot[icmax][1]];
    const double ur12 = crv[kPivot[icmax][2]], ui12 = civ[kPivot[icmax][2]];
    const double cr22 = crv[kPivot[icmax][3]], ci22 = civ[kPivot[icmax][3]];
    double ur11r, ui11r, lr21, li21, ur12s, ui12s, ur22, ui22;
    if (icmax == 0 || icmax == 3) {
        // off-diagonal entries of the pivoted matrix are real
        if (std::fabs(ur11) > std::fabs(ui11)) {
            const double temp = ui11 / ur11;
            ur11r = 1.0 / (ur11 * (1.0 + temp * temp));
            ui11r = -temp * ur11r;
        } else {
            const double temp = ur11 / ui11;
            ui11r = -1.0 / (ui11 * (1.0 + temp * temp));
            ur11r = -temp * ui11r;
        }
        lr21 = cr21 * ur11r;
        li21 = cr21 * ui11r;
        ur12s = ur12 * ur11r;
        ui12s = ur12 * ui11r;
        ur22 = cr22 - ur12 * lr21;
        ui22 = ci22 - ur12 * li21;
    } else {
        // diagonal entries of the pivoted matrix are real
        ur11r = 1.0 / ur11;
        ui11r = 0.0;
        lr21 = cr21 * ur11r;
        li21 = ci21 * ur11r;
        ur12s = ur12 * ur11r;
        ui12s = ui12 * ur11r;
        ur22 = cr22 - ur12 * lr21 + ui12 * li21;
        ui22 = -ur12 * li21 - ui12 * lr21;
    }
    const double u22abs = std::fabs(ur22) + std::fabs(ui22);
    // The complex pivot gets the same real floor smini as the real solve.
    if (u22abs < smini) {
        ur22 = smini;
        ui22 = 0.0;
    }
    double br1, bi1, br2, bi2;
    if (kRowSwap[icmax]) {
        br2 = b[0];
        bi2 = b[1];
        br1 = b[2];
        bi1 = b[3];
    } else {
        br1 = b[0];
        bi1 = b[1];
        br2 = b[2];
        bi2 = b[3];
    }
    br2 = br2 - lr21 * br1 + li21 * bi1;
    bi2 = bi2 - li21 * br1 - lr21 * bi1;
    // bbnd uses |re| + |im| as the magnitude. If it is large while u22 is small, the right-hand
    // side is shrunk first, so the complex division below cannot overflow.
    const double bbnd = std::max((std::fabs(br1) + std::fabs(bi1)) * (u22abs * (std::fabs(ur11r) + std::fabs(ui11r))),
                                 std::fabs(br2) + std::fabs(bi2));
    if (bbnd > 1.0 && u22abs < 1.0 && bbnd >= kBigNum * u22abs) {
        scale = 1.0 / bbnd;
        br1 *= scale;
        bi1 *= scale;
        br2 *= scale;
        bi2 *= scale;
    }
    const sx_complex x2 = sx_complex_div(sx_complex{br2, bi2}, sx_complex{ur22, ui22});
    const double xr2 = x2.re, xi2 = x2.im;
    const double xr1 = ur11r * br1 - ui11r * bi1 - ur12s * xr2 + ui12s * xi2;
    const double xi1 = ui11r * br1 + ur11r * bi1 - ui12s * xr2 - ur12s * xi2;
    if (kColSwap[icmax]) {
        x[0] = xr2;
        x[1] = xi2;
        x[2] = xr1;
        x[3] = xi1;
    } else {
        x[0] = xr1;
        x[1] = xi1;
        x[2] = xr2;
        x[3] = xi2;
    }
    double xnorm = std::max(std::fabs(xr1) + std::fabs(xi1), std::fabs(xr2) + std::fabs(xi2));
    if (xnorm > 1.0 && cmax > 1.0 && xnorm > kBigNum / cmax) {
        const double temp = cmax / kBigNum;
        for (int k = 0; k < 4; ++k) x[k] *= temp;
        xnorm *= temp;
        scale *= temp;
    }
    return {scale, xnorm};
}

// x := x * f over its first `count` entries (real and imaginary parts).
void scale_prefix(sx_vector_f64* re, sx_vector_f64* im, int32_t count, double f) {
    // Applied to every already-computed entry and to the pending right-hand side, so the whole
    // vector keeps a single common scale.
    sx_vector_f64 r = subvector(re, 0, count);
    dscal(&r, f);
    if (im != nullptr) {
        sx_vector_f64 i = subvector(im, 0, count);
        dscal(&i, f);
    }
}

// Back-substitution for the eigenvector of the eigenvalue (wr, wi) whose
// right-hand side is in re (and im for a complex pair), rows 0 to last.
void back_substitute(const sx_matrix_f64* T, const sx_vector_f64* col_norms, sx_vector_f64* re, sx_vector_f64* im,
                     int32_t last, int32_t keep, double wr, double wi, double smin, double bignum) {
    const bool complex_pair = im != nullptr;
    // Walks the quasi-triangular T from row last up to row 0. Each step handles one 1 x 1 block,
    // or a 2 x 2 block when the subdiagonal entry left of row j is nonzero. In that case j0 = j -
    // 1 and both rows are solved together.
    for (int32_t j = last; j >= 0; --j) {
        const bool block2 = j > 0 && at(T, j, j - 1) != 0.0;
        const int32_t j0 = block2 ? j - 1 : j;
        const int32_t na = block2 ? 2 : 1;
        sx_matrix_f64 A = submatrix(T, j0, j0, na, na);
        double xr[2] = {0.0, 0.0}, xi[2] = {0.0, 0.0};
        double scale = 1.0, xnorm = 0.0;
        if (!complex_pair) {
            sx_vector_f64 b = subvector(re, j0, na);
            sx_vector_f64 x = wrap(xr, na);
            sx_schur_solve_equation(1.0, wr, 1.0, 1.0, smin, &A, &b, &x, &scale, &xnorm);
        } else {
            double bd[4] = {}, xd[4] = {};
            for (int32_t k = 0; k < na; ++k) {
                bd[2 * k] = at(re, j0 + k);
                bd[2 * k + 1] = at(im, j0 + k);
            }
            sx_vector_f64complex b = sx_vector_wrap_array_f64complex(bd, na);
            sx_vector_f64complex x = sx_vector_wrap_array_f64complex(xd, na);
            sx_schur_solve_equation_z(1.0, sx_complex{wr, wi}, 1.0, 1.0, smin, &A, &b, &x, &scale, &xnorm);
            for (int32_t k = 0; k < na; ++k) {
                xr[k] = xd[2 * k];
                xi[k] = xd[2 * k + 1];
            }
        }
        // Keep the update of the remaining right-hand side from overflowing.
        if (xnorm > 1.0) {
            // beta is the largest 1-norm above the diagonal in the solved columns. Their update of
            // the rows above grows by at most beta·xnorm, so x is divided by xnorm when that
            // product could pass bignum.
            const double beta = block2 ? std::max(at(col_norms, j - 1), at(col_norms, j)) : at(col_norms, j);
            if (beta > bignum / xnorm) {
                for (int32_t k = 0; k < na; ++k) {
                    xr[k] /= xnorm;
                    xi[k] /= xnorm;
                }
                scale /= xnorm;
            }
        }
        // Entries 0 to keep hold this eigenvector: the part still to be solved and the rows
        // already stored. All of them get the same scale so that their ratios stay correct.
        if (scale != 1.0) scale_prefix(re, im, keep + 1, scale);
        for (int32_t k = 0; k < na; ++k) {
            at(re, j0 + k) = xr[k];
            if (complex_pair) at(im, j0 + k) = xi[k];
        }
        // The solved entries are removed from the right-hand side of the rows above: rhs[0..j0-1]
        // -= T[0..j0-1, j0+k]·x[k].
        if (j0 > 0) {
            for (int32_t k = 0; k < na; ++k) {
                const sx_vector_f64 column = subcolumn(T, j0 + k, 0, j0);
                sx_vector_f64 r = subvector(re, 0, j0);
                daxpy(&column, &r, -xr[k]);
                if (complex_pair) {
                    sx_vector_f64 i = subvector(im, 0, j0);
                    daxpy(&column, &i, -xi[k]);
                }
            }
        }
        // Setting j to j0 makes the loop's decrement skip the second row of a 2 x 2 block.
        j = j0;
    }
}

// Column `col` of Z := Z[:, 0..count-1] x[0..count-1] + x[col] Z[:, col].
void back_transform(sx_matrix_f64* Z, const sx_vector_f64* x, int32_t count, int32_t col) {
    // Only columns 0 to count-1 and column col of Z are read. This lets right_eigenvectors
    // overwrite columns from the right while the columns to the left still hold Schur vectors.
    sx_vector_f64 target = column(Z, col);
    if (count > 0) {
        const sx_matrix_f64 left = submatrix(Z, 0, 0, Z->rows, count);
        const sx_vector_f64 head = subvector(x, 0, count);
        dgemv(SX_BLAS_NO_TRANS, &left, &head, &target, 1.0, at(x, col));
    } else {
        dscal(&target, at(x, col));
    }
}

// Eigenvectors of A = Z T Z^T; each replaces the matching column of Z (the
// real and imaginary parts of a complex pair its two columns).
void right_eigenvectors(const sx_matrix_f64* T, sx_matrix_f64* Z, sx_vector_f64complex* eval,
                        sx_eigen_nonsymmv_workspace* w) {
    const int32_t n = T->rows;
    // smlnum is n·DBL_MIN / eps. It is the floor both for smin and for the overflow guard bignum
    // used by back_substitute.
    const double smlnum = n * kSafeMin / kEpsilon;
    const double bignum = (1.0 - kEpsilon) / smlnum;
    sx_vector_f64* norms = w->work;
    sx_vector_f64* re = w->work2;
    sx_vector_f64* im = w->work3;

    // 1-norms of the strictly upper columns of T.
    at(norms, 0) = 0.0;
    // These column norms bound how much an update from column j can grow the rows above.
    // back_substitute uses them to decide on rescaling.
    for (int32_t j = 1; j < n; ++j) {
        double s = 0.0;
        for (int32_t i = 0; i < j; ++i) s += std::fabs(at(T, i, j));
        at(norms, j) = s;
    }

    // Working from the last column leftward means columns 0 to ki-1 of Z are still Schur vectors
    // when column ki is replaced.
    for (int32_t ki = n - 1; ki >= 0; --ki) {
        if (ki == 0 || at(T, ki, ki - 1) == 0.0) {
            const double wr = at(T, ki, ki);
            const double smin = std::max(kEpsilon * std::fabs(wr), smlnum);
            at(re, ki) = 1.0;
            // For a real eigenvalue at ki, x[ki] = 1 and the right-hand side is minus the column
            // of T above it. Solving (T[0..ki-1] - wr) x = rhs then gives the eigenvector of T.
            for (int32_t k = 0; k < ki; ++k) at(re, k) = -at(T, k, ki);
            back_substitute(T, norms, re, nullptr, ki - 1, ki, wr, 0.0, smin, bignum);
            back_transform(Z, re, ki, ki);
            set(eval, ki, sx_complex{wr, 0.0});
            continue;
        }
        // complex pair in rows and columns ki - 1 and ki
        const double b = at(T, ki - 1, ki);
        const double c = at(T, ki, ki - 1);
        const double wr = at(T, ki - 1, ki - 1);
        const double wi = std::sqrt(std::fabs(b)) * std::sqrt(std::fabs(c));
        const double smin = std::max(kEpsilon * (std::fabs(wr) + std::fabs(wi)), smlnum);
        // The starting pair (re, im) on rows ki-1 and ki is chosen so that the larger of |b| and
        // |c| is divided. This keeps the two seed entries of moderate size.
        if (std::fabs(b) >= std::fabs(c)) {
            at(re, ki - 1) = 1.0;
            at(im, ki) = wi / b;
        } else {
            at(re, ki - 1) = -wi / c;
            at(im, ki) = 1.0;
        }
        at(re, ki) = 0.0;
        at(im, ki - 1) = 0.0;
        // The right-hand side for the rows above the pair is minus the two columns of T, each
        // weighted by its seed entry.
        for (int32_t k = 0; k < ki - 1; ++k) {
            at(re, k) = -at(re, ki - 1) * at(T, k, ki - 1);
            at(im, k) = -at(im, ki) * at(T, k, ki);
        }
        back_substitute(T, norms, re, im, ki - 2, ki, wr, wi, smin, bignum);
        // Real and imaginary parts go to columns ki-1 and ki. Each call reads only columns 0 to
        // ki-2 and its own column, so the first call's overwrite of column ki-1 does not affect
        // the second.
        back_transform(Z, re, ki - 1, ki - 1);
        back_transform(Z, im, ki - 1, ki);
        set(eval, ki - 1, sx_complex{wr, wi});
        set(eval, ki, sx_complex{wr, -wi});
        --ki;
    }
}

// Scales each eigenvector (column, or column pair of a complex pair) of Z to
// unit Euclidean norm.
void normalise_columns(sx_matrix_f64* Z, const sx_vector_f64complex* eval) {
    const int32_t n = Z->cols;
    for (int32_t j = 0; j < n; ++j) {
        sx_vector_f64 x = column(Z, j);
        // A positive imaginary part at column j marks the start of a pair. The two columns are
        // scaled together, by the hypot of their norms, so that the complex vector has unit norm.
        if (get(eval, j).im == 0.0 || j + 1 >= n) {
            const double norm = dnrm2(&x);
            if (norm != 0.0) dscal(&x, 1.0 / norm);
            continue;
        }
        sx_vector_f64 y = column(Z, j + 1);
        const double norm = std::hypot(dnrm2(&x), dnrm2(&y));
        if (norm != 0.0) {
            dscal(&x, 1.0 / norm);
            dscal(&y, 1.0 / norm);
        }
        ++j;
    }
}

// Spreads the real matrix Z, held in the first rows x cols doubles of evec's
// storage, into evec's complex entries. Walking backwards never overwrites a
// real entry that is still to be read.
void unpack_eigenvectors(const sx_matrix_f64* Z, const sx_vector_f64complex* eval, sx_matrix_f64complex* evec) {
    const int32_t n = Z->cols;
    for (int32_t i = n - 1; i >= 0; --i) {
        for (int32_t j = n - 1; j >= 0; --j) {
            double re, im;
            const double imag_of_eval = get(eval, j).im;
            // A pair stored as columns (j, j+1) yields Z[:,j] + i·Z[:,j+1] for the first
            // eigenvalue and its conjugate Z[:,j] - i·Z[:,j+1] for the second.
            if (imag_of_eval > 0.0 && j + 1 < n) {
                re = at(Z, i, j);
                im = at(Z, i, j + 1);
            } else if (imag_of_eval < 0.0 && j > 0) {
                re = at(Z, i, j - 1);
                im = -at(Z, i, j);
            } else {
                re = at(Z, i, j);
                im = 0.0;
            }
            double* p = evec->data + static_cast<int64_t>(i) * evec->stride + 2 * j;
            p[0] = re;
            p[1] = im;
        }
    }
}

// Runs `run` with the workspace's Schur-vector matrix set to Z.
template <class W, class Run>
int32_t with_schur_vectors(W* w, sx_matrix_f64* Z, Run run) {
    // Z is cleared again after the run, so a later call on the same workspace does not write into
    // a matrix it was not given.
    w->Z = Z;
    const int32_t status = run();
    w->Z = nullptr;
    return status;
}

}  // namespace

extern "C" {

// The workspace is zero-filled, which starts it with no Schur form kept (compute_t 0) and no Z.
sx_eigen_francis_workspace* sx_eigen_francis_alloc(void) { return sx::alloc_record<sx_eigen_francis_workspace>(); }

void sx_eigen_francis_free(sx_eigen_francis_workspace** w) {
    // Accepts a null handle or an already-freed workspace, and nulls the caller's pointer so a
    // second free does nothing.
    if (w == nullptr || *w == nullptr) return;
    sx_free(*w);
    *w = nullptr;
}

void sx_eigen_francis_T(int32_t compute_t, sx_eigen_francis_workspace* w) { w->compute_t = compute_t; }

int32_t sx_eigen_francis(sx_matrix_f64* H, sx_vector_f64complex* eval, sx_eigen_francis_workspace* w) {
    const int32_t n = H->rows;
    w->size = n;
    // The limit of 30·n applies to steps between deflations, because schur_decomp resets n_iter
    // whenever it stores eigenvalues.
    w->max_iterations = 30 * n;
    w->H = H;
    w->n_iter = 0;
    w->n_evals = 0;
    // The Hessenberg reduction keeps its reflectors below the subdiagonal.
    for (int32_t i = 2; i < n; ++i)
        for (int32_t j = 0; j < i - 1; ++j) at(H, i, j) = 0.0;
    schur_decomp(*H, eval, w);
    // Failure to converge is reported only through the count of stored eigenvalues. The entries of
    // eval past n_evals are then not set by this run.
    return w->n_evals == n ? kOk : kNoConvergence;
}

int32_t sx_eigen_francis_Z(sx_matrix_f64* H, sx_vector_f64complex* eval, sx_matrix_f64* Z,
                           sx_eigen_francis_workspace* w) {
    return with_schur_vectors(w, Z, [&] { return sx_eigen_francis(H, eval, w); });
}

sx_eigen_nonsymm_workspace* sx_eigen_nonsymm_alloc(int32_t n) {
    auto* w = sx::alloc_record<sx_eigen_nonsymm_workspace>();
    if (w == nullptr) return nullptr;
    w->size = n;
    w->diag = sx_vector_create_f64(n);
    w->tau = sx_vector_create_f64(n);
    // The Francis workspace is allocated only when both vectors were obtained. Any failure hands
    // the partial workspace to sx_eigen_nonsymm_free.
    w->francis_workspace = w->diag && w->tau ? sx_eigen_francis_alloc() : nullptr;
    if (w->francis_workspace == nullptr) {
        sx_eigen_nonsymm_free(&w);
        return nullptr;
    }
    // The defaults are no full Schur form and no balancing.
    sx_eigen_nonsymm_params(0, 0, w);
    return w;
}

void sx_eigen_nonsymm_free(sx_eigen_nonsymm_workspace** w) {
    if (w == nullptr || *w == nullptr) return;
    sx_vector_release_f64(&(*w)->diag);
    sx_vector_release_f64(&(*w)->tau);
    sx_eigen_francis_free(&(*w)->francis_workspace);
    sx_free(*w);
    *w = nullptr;
}

void sx_eigen_nonsymm_params(int32_t compute_t, int32_t balance, sx_eigen_nonsymm_workspace* w) {
    sx_eigen_francis_T(compute_t, w->francis_workspace);
    w->do_balance = balance;
}

int32_t sx_eigen_nonsymm(sx_matrix_f64* A, sx_vector_f64complex* eval, sx_eigen_nonsymm_workspace* w) {
    // Balancing changes A, so with Z requested the balancing is applied back to Z afterwards. The
    // eigenvalues need nothing further.
    if (w->do_balance != 0) sx_linalg_balance_matrix(A, w->diag);
    sx_linalg_hessenberg_decomp(A, w->tau);
    int32_t status;
    if (w->Z != nullptr) {
        // Z starts as the product of the Hessenberg reflectors. The Francis stage then multiplies
        // in its own rotations, so Z ends as the Schur vectors of the original A.
        sx_linalg_hessenberg_unpack(A, w->tau, w->Z);
        status = sx_eigen_francis_Z(A, eval, w->Z, w->francis_workspace);
        if (w->do_balance != 0) sx_linalg_balance_accum(w->Z, w->diag);
    } else {
        status = sx_eigen_francis(A, eval, w->francis_workspace);
    }
    // The count is copied even on failure, so the caller can see how many eigenvalues were found.
    w->n_evals = w->francis_workspace->n_evals;
    return status;
}

int32_t sx_eigen_nonsymm_Z(sx_matrix_f64* A, sx_vector_f64complex* eval, sx_matrix_f64* Z,
                           sx_eigen_nonsymm_workspace* w) {
    return with_schur_vectors(w, Z, [&] { return sx_eigen_nonsymm(A, eval, w); });
}

sx_eigen_nonsymmv_workspace* sx_eigen_nonsymmv_alloc(int32_t n) {
    auto* w = sx::alloc_record<sx_eigen_nonsymmv_workspace>();
    if (w == nullptr) return nullptr;
    w->size = n;
    w->nonsymm_workspace = sx_eigen_nonsymm_alloc(n);
    w->work = w->nonsymm_workspace ? sx_vector_create_f64(n) : nullptr;
    w->work2 = w->work ? sx_vector_create_f64(n) : nullptr;
    w->work3 = w->work2 ? sx_vector_create_f64(n) : nullptr;
    if (w->work3 == nullptr) {
        sx_eigen_nonsymmv_free(&w);
        return nullptr;
    }
    // The eigenvector stage needs the whole quasi-triangular T, not just the eigenvalues, so the
    // full Schur form is always kept here.
    sx_eigen_nonsymm_params(1, 0, w->nonsymm_workspace);
    return w;
}

void sx_eigen_nonsymmv_free(sx_eigen_nonsymmv_workspace** w) {
    if (w == nullptr || *w == nullptr) return;
    sx_eigen_nonsymm_free(&(*w)->nonsymm_workspace);
    sx_vector_release_f64(&(*w)->work);
    sx_vector_release_f64(&(*w)->work2);
    sx_vector_release_f64(&(*w)->work3);
    sx_free(*w);
    *w = nullptr;
}

int32_t sx_eigen_nonsymmv(sx_matrix_f64* A, sx_vector_f64complex* eval, sx_matrix_f64complex* evec,
                          sx_eigen_nonsymmv_workspace* w) {
    const int32_t n = A->rows;
    // The Schur vectors live in the eigenvector matrix's own storage.
    sx_matrix_f64 Z = sx_matrix_wrap_array_f64(evec->data, n, n);
    const int32_t status = sx_eigen_nonsymm_Z(A, eval, &Z, w->nonsymm_workspace);
    // The Schur vectors are copied out before right_eigenvectors overwrites them, and this happens
    // even when the Schur stage did not converge.
    if (w->Z != nullptr) sx_matrix_copy_data_f64(w->Z, &Z);
    if (status != kOk) return status;
    // A now holds the quasi-triangular Schur factor T, because the Schur form was kept in place.
    right_eigenvectors(A, &Z, eval, w);
    normalise_columns(&Z, eval);
    unpack_eigenvectors(&Z, eval, evec);
    return kOk;
}

// A is 1 x 1 or 2 x 2, so the entries are copied into fixed two-element arrays for solve_real.
void sx_schur_solve_equation(double ca, double z, double d1, double d2, double smin, const sx_matrix_f64* A,
                             const sx_vector_f64* b, sx_vector_f64* x, double* scale, double* xnorm) {
    const int32_t na = A->rows;
    double bd[2], xd[2];
    for (int32_t k = 0; k < na; ++k) bd[k] = at(b, k);
    const SolveResult r = solve_real(ca, z, d1, d2, smin, A, bd, xd);
    for (int32_t k = 0; k < na; ++k) at(x, k) = xd[k];
    *scale = r.scale;
    *xnorm = r.xnorm;
}

// b and x are copied as (re, im) pairs into fixed four-element arrays, the layout solve_complex
// reads.
void sx_schur_solve_equation_z(double ca, sx_complex z, double d1, double d2, double smin, const sx_matrix_f64* A,
                               const sx_vector_f64complex* b, sx_vector_f64complex* x, double* scale, double* xnorm) {
    const int32_t na = A->rows;
    double bd[4] = {}, xd[4] = {};
    for (int32_t k = 0; k < na; ++k) {
        const sx_complex v = get(b, k);
        bd[2 * k] = v.re;
        bd[2 * k + 1] = v.im;
    }
    const SolveResult r = solve_complex(ca, z.re, z.im, d1, d2, smin, A, bd, xd);
    for (int32_t k = 0; k < na; ++k) set(x, k, sx_complex{xd[2 * k], xd[2 * k + 1]});
    *scale = r.scale;
    *xnorm = r.xnorm;
}

}  // extern "C"
