/*
 * Tests the math helpers: the per-thread xorshift generator with its range, max and state-passing
 * variants, permutation, linspace and meshgrid, rounding, modulo and sign, statistics over float
 * arrays, and the allocation wrappers under injected failure. Seeding 0 is used to get
 * deterministic draws, because state 0 never changes.
 */
#include "ombrix/sx_math.h"
#include "ombrix/sx_testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <thread>

TEST(FastRand, XorshiftSequenceAndZeroState) {
    sx_fast_rand_seed(1);
    // Fixed values after seed 1. State 0 stays 0, so every draw after seeding 0 is 0.
    EXPECT_EQ(sx_fast_rand(), 270369u);
    EXPECT_EQ(sx_fast_rand(), 67634689u);
    sx_fast_rand_seed(0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sx_fast_rand(), 0u);
}

TEST(FastRand, RangeAndMax) {
    sx_fast_rand_seed(12345);
    // A range with equal ends returns that end on each of 16 draws.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sx_fast_rand_range(3, 3), 3u);
    uint32_t mirror = 12345;
    sx_fast_rand_seed(12345);
    // sx_fast_rand_max(0) returns the raw next value, equal to one step of the state-passing
    // variant from the same seed.
    EXPECT_EQ(sx_fast_rand_max(0), sx_fast_rand_safe(&mirror));
    // A span that wraps to zero gives lo + state.
    uint32_t s = 7;
    uint32_t t = 7;
    EXPECT_EQ(sx_fast_rand_range_safe(&s, 5, 4), 5u + sx_fast_rand_safe(&t));
}

TEST(FastRand, GlobalStateIsPerThread) {
    sx_fast_rand_seed(1);
    uint32_t other = 99;
    std::thread([&] { other = sx_fast_rand(); }).join();
    EXPECT_EQ(other, 0u);  // a new thread starts from state 0
    // The main thread's state is unaffected by the other thread and still yields the first value
    // after seed 1.
    EXPECT_EQ(sx_fast_rand(), 270369u);
}

TEST(Arrays, PermutationBeforeSeedingIsIdentity) {
    sx_fast_rand_seed(0);
    std::array<int32_t, 5> v{};
    // With every draw 0, the shuffle leaves the identity order 0 to 4.
    sx_permutation(v.data(), 5);
    EXPECT_EQ(v, (std::array<int32_t, 5>{0, 1, 2, 3, 4}));
}

TEST(Arrays, LinspaceAndMeshgrid) {
    std::array<double, 5> d{};
    // linspace includes both ends, a step of 0.25 over five points. The four-point excl_end
    // version stops one step short of 1.
    sx_linspace_f64(5, d.data(), 0, 1);
    EXPECT_EQ(d, (std::array<double, 5>{0, 0.25, 0.5, 0.75, 1}));
    std::array<float, 4> f{};
    sx_linspace_excl_end_f32(4, f.data(), 0, 1);
    EXPECT_EQ(f, (std::array<float, 4>{0, 0.25f, 0.5f, 0.75f}));
    const float xs[] = {1, 2, 3};
    const float ys[] = {7, 8};
    std::array<float, 6> X{}, Y{};
    // Row-major grids: X repeats xs on each of the 2 rows, and Y repeats each y across the 3
    // columns.
    sx_meshgrid_f32(xs, 3, ys, 2, X.data(), Y.data());
    EXPECT_EQ(X, (std::array<float, 6>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(Y, (std::array<float, 6>{7, 7, 7, 8, 8, 8}));
}

TEST(Scalars, RoundingAndModulo) {
    // Halves round away from zero in both signs.
    EXPECT_EQ(sx_round_f64(2.5), 3.0);
    EXPECT_EQ(sx_round_f64(-2.5), -3.0);
    // The result lies in [0, pi): -0.5 mod pi = pi - 0.5.
    EXPECT_DOUBLE_EQ(sx_mod_f64(-0.5, 3.141592653589793), 2.641592653589793);
    EXPECT_EQ(sx_sign_f64(0.0), 0.0);
    EXPECT_EQ(sx_sign_f64(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(sx_sign_f64(-3.0), -1.0);
    EXPECT_EQ(sx_tic(), 0.0);
}

TEST(Statistics, VarianceAndExtremes) {
    const float v[] = {1, 2, 3, 4};
    EXPECT_FLOAT_EQ(sx_average(v, 4), 2.5f);
    // Population variance: the squared deviations from 2.5 are 2.25, 0.25, 0.25 and 2.25, which
    // sum to 5; divided by 4 that gives 1.25.
    EXPECT_FLOAT_EQ(sx_variance(v, 4), 1.25f);
    EXPECT_FLOAT_EQ(sx_standard_deviation(v, 4), std::sqrt(1.25f));
    const float w[] = {-3, -1, -2};
    EXPECT_EQ(sx_max_sample(w, 3), -1.0f);
    EXPECT_EQ(sx_min_sample(w, 3), -3.0f);
    // With no samples, min returns the largest finite float and max the smallest normal float.
    EXPECT_EQ(sx_min_sample(w, 0), 3.4028235e38f);
    EXPECT_EQ(sx_max_sample(w, 0), 1.1754944e-38f);
}

TEST(Memory, InjectedFailureHitsOnlyTheNthAllocation) {
    // Only the second allocation, the calloc, fails; malloc and memalign succeed, and memalign
    // returns 0. All three count as attempts. Freeing a, the null b and c lowers the live count by
    // 2.
    sx_testing_fail_allocation(2);
    void* a = sx_malloc(16);
    void* b = sx_calloc(4, 4);
    void* c = nullptr;
    const int32_t rc = sx_memalign(&c, 16, 64);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(sx_testing_allocation_count(), 3);
    const int32_t live = sx_testing_live_allocations();
    sx_free(a);
    sx_free(b);
    sx_free(c);
    EXPECT_EQ(sx_testing_live_allocations(), live - 2);
    sx_testing_fail_allocation(0);
}
