// The compiler gate of the instruction levels. Code between KRO_TARGET_<LEVEL>_BEGIN and
// KRO_TARGET_END is compiled for that level whatever the flags of the build, by per-function
// target attributes (GCC's target pragma, clang's attribute push of target), so GCC, clang and
// MinGW build every x86 level in every build and the probe decides at run time which one runs.
//
// Rules for a per-instruction-set file:
// - include this header and the intrinsics header only under #if KRO_SIMD_X86, so the file
//   compiles to its "not in this build" stubs on other processors;
// - define inside the region only functions of internal linkage (an unnamed namespace), and
//   include no shared header inside it, so that no inline function another unit also
//   instantiates is compiled for a level the processor may lack;
// - make no call into the region unless kroSimdIncludes(kroSimdLevel(), level).
// 32-bit builds (GCC, MinGW) realign the stack where a function spills 32-byte vectors. A
// 64-bit MinGW GCC build cannot (its Windows unwinding keeps 16 bytes) and would need its
// aligned vector moves made unaligned (-Wa,-muse-unaligned-vector-move) before it ships AVX2.
#pragma once

#include "simd/simd.h"

#if KRO_SIMD_X86

#if defined(__clang__)
#define KRO_TARGET_SSE2_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"sse2\"))), apply_to = function)")
#define KRO_TARGET_SSE41_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"ssse3,sse4.1\"))), apply_to = function)")
#define KRO_TARGET_AVX2_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define KRO_TARGET_AVX2_FMA_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define KRO_TARGET_AVX512_BEGIN                                                              \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512dq,avx512vl\"))), apply_to = function)")
#define KRO_TARGET_END _Pragma("clang attribute pop")
#else
#define KRO_TARGET_SSE2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"sse2\")")
#define KRO_TARGET_SSE41_BEGIN \
    _Pragma("GCC push_options") _Pragma("GCC target(\"ssse3,sse4.1\")")
#define KRO_TARGET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define KRO_TARGET_AVX2_FMA_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define KRO_TARGET_AVX512_BEGIN \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512dq,avx512vl\")")
#define KRO_TARGET_END _Pragma("GCC pop_options")
#endif

#endif  // KRO_SIMD_X86

// 64-bit ARM: Advanced SIMD is part of the base architecture, so NEON code needs no gate; a
// NEON file includes <arm_neon.h> under #if KRO_SIMD_ARM64 and compiles to its "not in this
// build" stubs elsewhere.
