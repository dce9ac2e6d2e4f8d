/* Test hooks of the engine. Not for production callers. */
#ifndef OMBRIX_SX_TESTING_H
#define OMBRIX_SX_TESTING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the n-th engine allocation from now on (1-based, counted over
 * sx_malloc, sx_calloc and sx_memalign on the calling thread) fail, and every
 * later one succeed again. n <= 0 turns failure injection off. */
void sx_testing_fail_allocation(int32_t n);
/* Engine allocations made on the calling thread since the last call to
 * sx_testing_fail_allocation. */
int32_t sx_testing_allocation_count(void);
/* Engine allocations not yet freed on the calling thread (sx_free of a
 * pointer counts down). */
int32_t sx_testing_live_allocations(void);

#ifdef __cplusplus
}
#endif

#endif
