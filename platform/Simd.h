// Whether the SSE2 paths are compiled. Every x86-64 compiler has SSE2, so the portable loops that
// other CPUs run would otherwise never be built or tested here: a build configured with
// KRELVO_PORTABLE takes them instead.
#pragma once

#if defined(__SSE2__) && !defined(KRELVO_PORTABLE)
#define KRELVO_SSE2 1
#include <emmintrin.h>
#endif
