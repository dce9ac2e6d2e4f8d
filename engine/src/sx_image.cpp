// Images, bilinear sampling, block lists and Bresenham line iteration.
#include "ombrix/sx_image.h"

#include "ombrix/sx_math.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The buffer size step * height is computed in 64 bits and must fit the int32_t that sx_malloc and
// sx_memalign take. The aligned form starts on a 16-byte boundary. If the data allocation fails,
// the header is freed and null is returned.
sx_image_u8* make_image(int32_t width, int32_t height, int32_t step, bool aligned) {
    if (width < 0 || height < 0) return nullptr;
    auto* image = static_cast<sx_image_u8*>(sx_malloc(sizeof(sx_image_u8)));
    if (image == nullptr) return nullptr;
    void* data = nullptr;
    const int64_t bytes = static_cast<int64_t>(step) * height;
    if (bytes <= INT32_MAX) {
        if (aligned) {
            if (sx_memalign(&data, 16, static_cast<int32_t>(bytes)) != 0) data = nullptr;
        } else {
            data = sx_malloc(static_cast<int32_t>(bytes));
        }
    }
    if (data == nullptr) {
        sx_free(image);
        return nullptr;
    }
    *image = sx_image_u8{width, height, step, 1, static_cast<uint8_t*>(data)};
    return image;
}

void copy_rows(const uint8_t* src, int32_t bytes_per_row, int32_t rows, int32_t src_step, uint8_t* dst,
               int32_t dst_step) {
    // Nothing is copied when there are no rows or the destination stride is zero. The product is
    // taken in 64 bits so that large values cannot wrap to zero.
    if (static_cast<int64_t>(rows) * dst_step == 0) return;
    // Source and destination strides may differ, for example a packed input copied into a
    // 16-byte-aligned image. Only bytes_per_row bytes of each row are copied.
    for (int32_t r = 0; r < rows; ++r) {
        std::memcpy(dst + static_cast<ptrdiff_t>(r) * dst_step, src + static_cast<ptrdiff_t>(r) * src_step,
                    static_cast<size_t>(bytes_per_row));
    }
}

// One block-list family, instantiated for each element type below.
template <class List, class Block, class Itor, class T>
struct BlockList {
    // No block is allocated until the first push. block_capacity sets how many items each later
    // block holds.
    static List* create(int32_t capacity) {
        auto* list = static_cast<List*>(sx_malloc(sizeof(List)));
        if (list != nullptr) *list = List{capacity, 0, nullptr, nullptr};
        return list;
    }

    // Every block and its items are freed. The list stays usable with its block capacity kept.
    static void clear(List* list) {
        Block* block = list->first;
        while (block != nullptr) {
            Block* next = block->next;
            sx_free(block->items);
            sx_free(block);
            block = next;
        }
        list->first = nullptr;
        list->last = nullptr;
        list->count = 0;
    }

    // Null-tolerant; the caller's pointer is set to null after the list is freed.
    static void release(List** list) {
        if (list == nullptr || *list == nullptr) return;
        clear(*list);
        sx_free(*list);
        *list = nullptr;
    }

    // A new block is allocated only when there is none or the last one is full. A capacity of zero
    // or less, or one whose byte size exceeds INT32_MAX, is refused. The returned slot is
    // uninitialized. Blocks never move, so earlier item pointers stay valid, and count grows only
    // on success.
    static T* push_ref(List* list) {
        Block* last = list->last;
        if (last == nullptr || last->used >= last->capacity) {
            const int32_t capacity = list->block_capacity;
            if (capacity <= 0 || static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(T)) > INT32_MAX) {
                return nullptr;
            }
            auto* block = static_cast<Block*>(sx_malloc(sizeof(Block)));
            if (block == nullptr) return nullptr;
            auto* items = static_cast<T*>(sx_malloc(capacity * static_cast<int32_t>(sizeof(T))));
            if (items == nullptr) {
                sx_free(block);
                return nullptr;
            }
            *block = Block{capacity, 0, items, nullptr};
            if (last == nullptr) {
                list->first = block;
            } else {
                last->next = block;
            }
            list->last = block;
            last = block;
        }
        ++list->count;
        return &last->items[last->used++];
    }

    // The source's blocks are spliced onto the end of the destination in constant time, and the
    // source is left empty. A partly filled destination block stays in the middle of the chain,
    // and the destination's later pushes go into the source's last block. An empty destination
    // with capacity 1 or less takes the source's capacity.
    static void transfer(List* dst, List* src) {
        if (src->first == nullptr) return;
        if (dst->first != nullptr) {
            dst->last->next = src->first;
            dst->last = src->last;
            dst->count += src->count;
        } else {
            dst->first = src->first;
            dst->last = src->last;
            dst->count = src->count;
            if (dst->block_capacity <= 1) dst->block_capacity = src->block_capacity;
        }
        src->first = nullptr;
        src->last = nullptr;
        src->count = 0;
    }

    static void itor_init(const List* list, Itor* itor) { *itor = Itor{list->first, 0}; }

    // Returns the current item and then advances, moving to the next block once the index reaches
    // the block's used count. Null marks the end.
    static T* itor_get(Itor* itor) {
        Block* block = itor->block;
        if (block == nullptr || itor->index >= block->used) return nullptr;
        T* item = &block->items[itor->index];
        if (itor->index + 1 < block->used) {
            ++itor->index;
        } else {
            itor->block = block->next;
            itor->index = 0;
        }
        return item;
    }
};

}  // namespace

extern "C" {

// Rows are packed, so step equals width.
sx_image_u8* sx_image_create_u8(int32_t width, int32_t height) { return make_image(width, height, width, false); }

// The step is rounded up to a multiple of 16, for example width 100 gives step 112. The width
// bound keeps width + 15 from overflowing.
sx_image_u8* sx_create_image_aligned_16(int32_t width, int32_t height) {
    if (width < 0 || width > INT32_MAX - 15) return nullptr;
    return make_image(width, height, (width + 15) & ~15, true);
}

// Pixel data is freed only when owns_data is set; the image header is always freed.
void sx_image_release_u8(sx_image_u8** image) {
    if (image == nullptr || *image == nullptr) return;
    if ((*image)->owns_data != 0) sx_free((*image)->data);
    sx_free(*image);
    *image = nullptr;
}

void sx_copy_input_aligned(const uint8_t* src, int32_t bytes_per_row, int32_t rows, int32_t src_step, uint8_t* dst,
                           int32_t dst_step) {
    copy_rows(src, bytes_per_row, rows, src_step, dst, dst_step);
}

void sx_copy_unaligned(const uint8_t* src, int32_t bytes_per_row, int32_t rows, int32_t src_step, uint8_t* dst,
                       int32_t dst_step) {
    copy_rows(src, bytes_per_row, rows, src_step, dst, dst_step);
}

// Samples are returned scaled to 0 to 1 by dividing by 255. Points outside the image get
// default_value.
void sx_img_interp_bilin_u8(const sx_image_u8* image, const float* x, const float* y, int32_t n, float* values,
                            float default_value) {
    const int32_t w = image->width;
    const int32_t h = image->height;
    const int32_t step = image->step;
    const uint8_t* data = image->data;
    auto pixel = [&](int32_t px, int32_t py) {
        return static_cast<float>(data[static_cast<ptrdiff_t>(py) * step + px]) / 255.0f;
    };
    for (int32_t i = 0; i < n; ++i) {
        const float xi = x[i];
        const float yi = y[i];
        // Anything at or beyond -1 / the size truncates outside the image; this
        // also keeps NaN and huge values away from the integer conversion.
        if (!(xi > -1.0f && xi < static_cast<float>(w) && yi > -1.0f && yi < static_cast<float>(h))) {
            values[i] = default_value;
            continue;
        }
        // The casts truncate toward zero, and fx and fy are the remaining fractions.
        const auto X = static_cast<int32_t>(xi);
        const auto Y = static_cast<int32_t>(yi);
        const float fx = xi - static_cast<float>(X);
        const float fy = yi - static_cast<float>(Y);
        // The last column or row has no neighbour to the right or below, so a point there is
        // sampled only when its fraction there is not positive. Example: width 10, x = 9.0
        // interpolates down column 9, while x = 9.3 returns default_value.
        const bool last_col = X == w - 1;
        const bool last_row = Y == h - 1;
        if (!last_col && !last_row) {
            values[i] = (1.0f - fy) * ((1.0f - fx) * pixel(X, Y) + fx * pixel(X + 1, Y)) +
                        fy * (fx * pixel(X + 1, Y + 1) + (1.0f - fx) * pixel(X, Y + 1));
        } else if (last_col && !last_row) {
            values[i] = fx > 0.0f ? default_value : (1.0f - fy) * pixel(X, Y) + fy * pixel(X, Y + 1);
        } else if (!last_col && last_row) {
            values[i] = fy > 0.0f ? default_value : (1.0f - fx) * pixel(X, Y) + fx * pixel(X + 1, Y);
        } else {
            values[i] = (fx <= 0.0f && fy <= 0.0f) ? pixel(X, Y) : default_value;
        }
    }
}

}  // extern "C"

// For each element type, the macro emits the extern "C" block-list functions, each forwarding to
// the BlockList template.
#define SX_DEFINE_BLOCK_LIST(NAME, T)                                                                              \
    using BlockList_##NAME = BlockList<sx_block_list_##NAME, sx_block_##NAME, sx_block_list_itor_##NAME, T>;       \
    extern "C" sx_block_list_##NAME* sx_block_list_create_##NAME(int32_t block_capacity) {                         \
        return BlockList_##NAME::create(block_capacity);                                                           \
    }                                                                                                              \
    extern "C" void sx_block_list_release_##NAME(sx_block_list_##NAME** list) { BlockList_##NAME::release(list); } \
    extern "C" T* sx_block_list_push_ref_##NAME(sx_block_list_##NAME* list) {                                      \
        return BlockList_##NAME::push_ref(list);                                                                   \
    }                                                                                                              \
    extern "C" void sx_block_list_transfer_##NAME(sx_block_list_##NAME* dst, sx_block_list_##NAME* src) {          \
        BlockList_##NAME::transfer(dst, src);                                                                      \
    }                                                                                                              \
    extern "C" void sx_block_list_clear_##NAME(sx_block_list_##NAME* list) { BlockList_##NAME::clear(list); }      \
    extern "C" void sx_block_list_itor_init_##NAME(const sx_block_list_##NAME* list,                               \
                                                   sx_block_list_itor_##NAME* itor) {                              \
        BlockList_##NAME::itor_init(list, itor);                                                                   \
    }                                                                                                              \
    extern "C" T* sx_block_list_itor_get_##NAME(sx_block_list_itor_##NAME* itor) {                                 \
        return BlockList_##NAME::itor_get(itor);                                                                   \
    }

SX_DEFINE_BLOCK_LIST(ell_params_f64, sx_ell_params_f64)
SX_DEFINE_BLOCK_LIST(int, int32_t)
SX_DEFINE_BLOCK_LIST(point2_i, sx_point2_i)
SX_DEFINE_BLOCK_LIST(segment2_i, sx_segment2_i)

#undef SX_DEFINE_BLOCK_LIST

namespace {

// The value is copied into the slot returned by push_ref; a null from a failed push is passed
// straight back.
template <class List, class T>
T* push_value(List* list, T* (*push_ref)(List*), const T& value) {
    T* item = push_ref(list);
    if (item != nullptr) *item = value;
    return item;
}

}  // namespace

extern "C" {

sx_ell_params_f64* sx_block_list_push_val_ell_params_f64(sx_block_list_ell_params_f64* list,
                                                         const sx_ell_params_f64* value) {
    return push_value(list, sx_block_list_push_ref_ell_params_f64, *value);
}
int32_t* sx_block_list_push_val_int(sx_block_list_int* list, int32_t value) {
    return push_value(list, sx_block_list_push_ref_int, value);
}
sx_point2_i* sx_block_list_push_val_point2_i(sx_block_list_point2_i* list, sx_point2_i value) {
    return push_value(list, sx_block_list_push_ref_point2_i, value);
}
sx_segment2_i* sx_block_list_push_val_segment2_i(sx_block_list_segment2_i* list, sx_segment2_i value) {
    return push_value(list, sx_block_list_push_ref_segment2_i, value);
}

// The axis with the larger absolute delta is the major axis, and a tie makes y major. Example: (0,
// 0) to (4, 2) is x-major with error 0, inc_not_negative -4 and inc_negative 4.
void sx_bham_itor_init(sx_bham_itor* it, sx_segment2_i s) {
    const int32_t adx = std::abs(s.x1 - s.x0);
    const int32_t ady = std::abs(s.y1 - s.y0);
    const bool x_major = adx > ady;
    const int32_t major = x_major ? adx : ady;
    const int32_t minor = x_major ? ady : adx;
    *it = sx_bham_itor{};
    it->adx = adx;
    it->ady = ady;
    it->step_x = s.x1 < s.x0 ? -1 : 1;
    it->step_y = s.y1 < s.y0 ? -1 : 1;
    it->x = s.x0;
    it->y = s.y0;
    it->x_major = x_major ? 1 : 0;
    it->error = 2 * minor - major;
    it->inc_not_negative = 2 * (minor - major);
    it->inc_negative = 2 * minor;
    it->has_next = 1;
}

// The first call returns the start point unchanged. Each later call moves one step along the major
// axis, plus one along the minor axis when the error is not negative, so a segment yields major +
// 1 points. For (0, 0) to (4, 2) this gives (0, 0), (1, 1), (2, 1), (3, 2), (4, 2). A single-point
// segment clears has_next on the first call.
void sx_bham_itor_next_point(sx_bham_itor* it, sx_point2_i* point) {
    const int32_t major = it->x_major != 0 ? it->adx : it->ady;
    if (it->n_returned == 0) {
        it->n_returned = 1;
        if (major == 0) it->has_next = 0;
    } else if (it->n_steps < major) {
        const bool minor_step = it->error >= 0;
        if (it->x_major != 0) {
            it->x += it->step_x;
            if (minor_step) it->y += it->step_y;
        } else {
            it->y += it->step_y;
            if (minor_step) it->x += it->step_x;
        }
        it->error += minor_step ? it->inc_not_negative : it->inc_negative;
        ++it->n_steps;
        ++it->n_returned;
        if (it->n_steps >= major) it->has_next = 0;
    }
    *point = sx_point2_i{it->x, it->y};
}

int32_t sx_bham_itor_has_next(const sx_bham_itor* it) { return it->has_next; }
int32_t sx_bham_itor_n_points(const sx_bham_itor* it) { return it->n_returned; }

// x and y must have room for max(|x1 - x0|, |y1 - y0|) + 1 entries, the number of points written.
void sx_bresenham(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t* x, int32_t* y, int32_t* count) {
    sx_bham_itor it;
    sx_bham_itor_init(&it, sx_segment2_make_from_coords_i(x0, y0, x1, y1));
    int32_t n = 0;
    while (sx_bham_itor_has_next(&it) != 0) {
        sx_point2_i p;
        sx_bham_itor_next_point(&it, &p);
        x[n] = p.x;
        y[n] = p.y;
        ++n;
    }
    *count = n;
}

sx_segment2_i sx_segment2_make_from_points_i(sx_point2_i p0, sx_point2_i p1) {
    return sx_segment2_i{p0.x, p0.y, p1.x, p1.y};
}
sx_segment2_i sx_segment2_make_from_coords_i(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return sx_segment2_i{x0, y0, x1, y1};
}
void sx_segment2_set_i(sx_segment2_i* segment, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    *segment = sx_segment2_i{x0, y0, x1, y1};
}

}  // extern "C"
