/*
 * Tests the image and container utilities: 16-byte-aligned image creation and its cleanup when an
 * allocation fails, row copies between different strides, bilinear sampling at and beyond the
 * borders, block lists (push, iteration, transfer, clear, failed push) and Bresenham segments with
 * their iterator. The sx_testing hooks count live allocations and fail the n-th one. Failure paths
 * are proved leak-free by comparing the live count before and after.
 */
#include "ombrix/sx_image.h"
#include "ombrix/sx_testing.h"

#include "image_ptr.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

// Aligned images round the row step up to a multiple of 16: 17 becomes 32, 1 becomes 16, and 0
// stays 0. The data address is also a multiple of 16. The plain constructor keeps the step equal
// to the width.
TEST(Image, AlignedStepsAndAlignment) {
    const std::pair<int32_t, int32_t> cases[] = {{17, 32}, {32, 32}, {1, 16}, {0, 0}};
    for (const auto& [width, step] : cases) {
        ImagePtr image(sx_create_image_aligned_16(width, 3));
        ASSERT_NE(image, nullptr) << width;
        EXPECT_EQ(image->step, step) << width;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image->data) % 16, 0u);
        EXPECT_EQ(image->owns_data, 1);
    }
    ImagePtr plain(sx_image_create_u8(17, 3));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->step, 17);
}

// Failing either the first or the second allocation from here makes creation return null, with no
// allocation left live. Release accepts both a pointer to null and a null pointer.
TEST(Image, FailedAllocationReleasesTheRecord) {
    for (int32_t n = 1; n <= 2; ++n) {
        const int32_t live = sx_testing_live_allocations();
        sx_testing_fail_allocation(n);
        EXPECT_EQ(sx_create_image_aligned_16(8, 8), nullptr);
        EXPECT_EQ(sx_testing_live_allocations(), live);
    }
    sx_testing_fail_allocation(0);
    sx_image_u8* none = nullptr;
    sx_image_release_u8(&none);
    sx_image_release_u8(nullptr);
}

TEST(Image, CopyRows) {
    const uint8_t src[] = {1, 2, 3, 9, 4, 5, 6, 9};
    uint8_t dst[10] = {};
    // Copies 2 rows of 3 bytes from a source with step 4 into a destination with step 5. The
    // source's fourth byte (9) is skipped, and the destination's two padding bytes per row stay 0.
    sx_copy_input_aligned(src, 3, 2, 4, dst, 5);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 10), (std::vector<uint8_t>{1, 2, 3, 0, 0, 4, 5, 6, 0, 0}));
    uint8_t untouched[2] = {7, 7};
    sx_copy_unaligned(src, 2, 1, 4, untouched, 0);  // a zero destination step copies nothing
    EXPECT_EQ(untouched[0], 7);
}

TEST(Image, BilinearSampling) {
    ImagePtr image(sx_image_create_u8(4, 4));
    for (int i = 0; i < 16; ++i) image->data[i] = static_cast<uint8_t>(i * 10);
    auto I = [&](int x, int y) { return image->data[y * 4 + x] / 255.0f; };
    struct Case {
        float x, y, expected;
    };
    // In the first case, x = 1.5 mixes columns 1 and 2 equally, and y = 2.25 weights row 2 by 0.75
    // and row 3 by 0.25. Points past the last column or row, at -1.5, NaN or 1e30 get the fallback
    // -1. At -0.5 the sampler extrapolates linearly from columns 0 and 1.
    const Case cases[] = {
        {1.5f, 2.25f, 0.75f * (0.5f * I(1, 2) + 0.5f * I(2, 2)) + 0.25f * (0.5f * I(2, 3) + 0.5f * I(1, 3))},
        {3.0f, 1.5f, 0.5f * I(3, 1) + 0.5f * I(3, 2)},  // last column, fx = 0
        {3.2f, 1.0f, -1.0f},                            // past the last column
        {1.5f, 3.0f, 0.5f * I(1, 3) + 0.5f * I(2, 3)},  // last row, fy = 0
        {3.0f, 3.0f, I(3, 3)},
        {3.0f, 3.5f, -1.0f},
        {-1.5f, 0.0f, -1.0f},
        {-0.5f, 0.0f, 1.5f * I(0, 0) - 0.5f * I(1, 0)},  // (-1, 0) extrapolates
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, -1.0f},
        {1e30f, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        float v = 0.0f;
        // Samples one point per call, passing -1 as the value for points it cannot sample.
        sx_img_interp_bilin_u8(image.get(), &c.x, &c.y, 1, &v, -1.0f);
        EXPECT_NEAR(v, c.expected, 1e-6f) << c.x << ", " << c.y;
    }
}

// With a block capacity of 2, five pushes fill three blocks. The pointer returned by the first
// push still reads 0 afterwards, because items stay where they were written.
TEST(BlockList, PushIterateTransferClear) {
    sx_block_list_int* a = sx_block_list_create_int(2);
    ASSERT_NE(a, nullptr);
    int32_t* first = sx_block_list_push_val_int(a, 0);
    for (int32_t v = 1; v < 5; ++v) ASSERT_NE(sx_block_list_push_val_int(a, v), nullptr);
    EXPECT_EQ(a->count, 5);
    int blocks = 0;
    for (auto* b = a->first; b != nullptr; b = b->next) ++blocks;
    EXPECT_EQ(blocks, 3);
    EXPECT_EQ(*first, 0);  // items never move

    // The iterator yields item pointers in push order and then null, which ends the loop.
    auto items = [](const sx_block_list_int* list) {
        std::vector<int32_t> out;
        sx_block_list_itor_int it;
        sx_block_list_itor_init_int(list, &it);
        while (int32_t* v = sx_block_list_itor_get_int(&it)) out.push_back(*v);
        return out;
    };
    EXPECT_EQ(items(a), (std::vector<int32_t>{0, 1, 2, 3, 4}));

    sx_block_list_int* b = sx_block_list_create_int(4);
    for (int32_t v = 10; v < 12; ++v) sx_block_list_push_val_int(b, v);
    // Transfer appends the source's items (a) after the destination's (b). The source is left with
    // count 0 and no blocks, but keeps its block capacity of 2.
    sx_block_list_transfer_int(b, a);
    EXPECT_EQ(items(b), (std::vector<int32_t>{10, 11, 0, 1, 2, 3, 4}));
    EXPECT_EQ(b->count, 7);
    EXPECT_EQ(a->count, 0);
    EXPECT_EQ(a->first, nullptr);
    EXPECT_EQ(a->block_capacity, 2);
    sx_block_list_transfer_int(b, a);  // an empty source changes nothing
    EXPECT_EQ(b->count, 7);

    // An empty destination of capacity 1 or less takes the source's capacity.
    sx_block_list_int* c = sx_block_list_create_int(0);
    sx_block_list_transfer_int(c, b);
    EXPECT_EQ(c->block_capacity, 4);
    EXPECT_EQ(items(c), (std::vector<int32_t>{10, 11, 0, 1, 2, 3, 4}));
    // Clear leaves count 0 and nothing to iterate.
    sx_block_list_clear_int(c);
    EXPECT_EQ(c->count, 0);
    EXPECT_TRUE(items(c).empty());

    // Release takes the list's address and sets the caller's pointer to null.
    sx_block_list_release_int(&a);
    sx_block_list_release_int(&b);
    sx_block_list_release_int(&c);
    EXPECT_EQ(a, nullptr);
}

// With capacity 1 and one item, the next push needs a new block. Failing the first or second
// allocation from here makes the push return null, and the count, block chain and live allocations
// stay as they were.
TEST(BlockList, FailedPushLeavesTheListUnchanged) {
    sx_block_list_point2_i* list = sx_block_list_create_point2_i(1);
    sx_block_list_push_val_point2_i(list, sx_point2_i{1, 2});
    const int32_t live = sx_testing_live_allocations();
    for (int32_t n = 1; n <= 2; ++n) {
        sx_testing_fail_allocation(n);
        EXPECT_EQ(sx_block_list_push_val_point2_i(list, sx_point2_i{3, 4}), nullptr);
        EXPECT_EQ(list->count, 1);
        EXPECT_EQ(list->first, list->last);
        EXPECT_EQ(sx_testing_live_allocations(), live);
    }
    sx_testing_fail_allocation(0);
    const sx_ell_params_f64 e{1, 2, 3, 4, 5};
    sx_block_list_ell_params_f64* ellipses = sx_block_list_create_ell_params_f64(3);
    // This variant pushes by pointer, and the returned item holds e's values (angle 5).
    EXPECT_EQ(sx_block_list_push_val_ell_params_f64(ellipses, &e)->angle, 5.0);
    sx_block_list_release_ell_params_f64(&ellipses);
    sx_block_list_release_point2_i(&list);
}

// sx_bresenham writes each point of the segment, both ends included, into x and y, and its count
// into n. Reversed and steep segments are walked from (x0, y0), and a zero-length segment gives
// one point.
TEST(Bresenham, SegmentsAndIterator) {
    struct Case {
        sx_segment2_i segment;
        std::vector<std::pair<int32_t, int32_t>> points;
    };
    const Case cases[] = {
        {{0, 0, 5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{0, 0, 0, 0}, {{0, 0}}},
        {{3, 3, 0, 0}, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
        {{0, 0, -1, 3}, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> x(c.points.size()), y(c.points.size());
        int32_t n = 0;
        sx_bresenham(c.segment.x0, c.segment.y0, c.segment.x1, c.segment.y1, x.data(), y.data(), &n);
        ASSERT_EQ(n, static_cast<int32_t>(c.points.size()));
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(std::make_pair(x[i], y[i]), c.points[i]) << i;
    }

    // A zero-length segment yields its one point and then reports no next point.
    sx_bham_itor it;
    sx_bham_itor_init(&it, sx_segment2_make_from_coords_i(0, 0, 0, 0));
    sx_point2_i p;
    sx_bham_itor_next_point(&it, &p);
    EXPECT_EQ(sx_bham_itor_has_next(&it), 0);
    EXPECT_EQ(sx_bham_itor_n_points(&it), 1);

    sx_bham_itor_init(&it, sx_segment2_make_from_points_i(sx_point2_i{0, 0}, sx_point2_i{2, 0}));
    for (int i = 0; i < 5; ++i) sx_bham_itor_next_point(&it, &p);
    EXPECT_EQ(p.x, 2);  // the end point repeats once reached, uncounted
    EXPECT_EQ(sx_bham_itor_n_points(&it), 3);
}
