// The preamble of an AVX-512 unit, which opens its target region. A unit includes it under
// #if KRO_SIMD_X86, after every shared header it needs outside the region, and closes the
// region with KRO_TARGET_END: everything defined from here on is compiled for AVX-512, so
// nothing from a shared header may be defined below it (no inline function of another unit is
// then compiled for a level the processor may lack). The headers included inside the region
// are the lane headers, whose code lives in unnamed namespaces.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
// GCC's AVX-512 intrinsics start some results from an undefined vector, which its flow analysis
// then reports as (possibly) used uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "simd/target.h"

KRO_TARGET_AVX512_BEGIN
