// The row primitives over vectors of four values, for a lane type V (SSE2: two halves of two
// doubles; AVX2: one vector of four). Included by each instruction set's translation unit after
// it has chosen its target; everything here has internal linkage, so the code compiled for one
// instruction set is never taken for another's.
//
// Each primitive does the bulk of a row, a multiple of four (blends: eight) values, and
// returns how many values it did; its caller finishes the row. Every lane does the same
// operations as the plain per-value code: conversions float -> double are exact, each
// rounding to float is a cvtpd2ps (round to nearest, as a scalar cast), truncations are
// cvttpd2dq (toward zero, as a scalar cast to int32), and sums keep the scalar order.
//
// Requires <emmintrin.h>, <string.h>, <stdint.h>, <stddef.h>, <type_traits>,
// zoom/kernels/simd.h and simd/x86/quad_lanes.h to be included before.

namespace {

// Four consecutive integer elements as int32, and any four elements as floats (exact for 8U
// and 16U).
inline __m128i load4i(const uint8_t* p) {
    int32_t bytes;
    memcpy(&bytes, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    return _mm_unpacklo_epi16(x, zero);
}
inline __m128i load4i(const uint16_t* p) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi16(x, _mm_setzero_si128());
}
template <typename T>
inline __m128 load4(const T* p) {
    return _mm_cvtepi32_ps(load4i(p));
}
inline __m128 load4(const float* p) {
    return _mm_loadu_ps(p);
}

// Eight truncated results stored as their low 8 or 16 bits, as a scalar cast stores them.
inline void storeLow8(uint8_t* out, __m128i a, __m128i b) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i w = _mm_packs_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
}
inline void storeLow8(uint16_t* out, __m128i a, __m128i b) {
    // Sign-extending the low 16 bits lets the signed pack keep them as they are.
    a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(a, b));
}

// Eight blended values to the destination depth: floats rounded, integers plus 0.0000001 and
// truncated (kClamp: clamped to the depth's range first, which for a value x = v + 0.0000001
// equals clamping trunc(x): trunc(x) >= max exactly when x >= max, and trunc(x) <= 0 when
// x < 0 gives 0 either way).
template <class V, bool kClamp, typename T>
inline void storeBlend8(T* out, const Quad<V>& a, const Quad<V>& b) {
    if constexpr (std::is_same<T, float>::value) {
        _mm_storeu_ps(out, narrow(a));
        _mm_storeu_ps(out + 4, narrow(b));
    } else {
        const Quad<V> nudge = splat<V>(0.0000001);
        Quad<V> x = a + nudge;
        Quad<V> y = b + nudge;
        if (kClamp) {
            constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
            x = clampQuad(x, 0.0, kMax);
            y = clampQuad(y, 0.0, kMax);
        }
        storeLow8(out, V::trunc(x.v), V::trunc(y.v));
    }
}

// The forward differences d1, d2, d3 of four quads of samples, rounded to float.
template <class V>
inline void cubicDifferences(const Quad<V>& p0, const Quad<V>& p1, const Quad<V>& p2,
                             const Quad<V>& p3, __m128* d1, __m128* d2, __m128* d3) {
    const Quad<V> e1 = p1 - p0;
    const Quad<V> e2 = (p2 - p1) - e1;
    const Quad<V> e3 = ((p3 - splat<V>(2.0) * p2) + p1) - e2;
    *d1 = narrow(e1);
    *d2 = narrow(e2);
    *d3 = narrow(e3);
}

// p0 + u d1 + w d2 + z d3, left to right.
template <class V>
inline KRO_QUAD_INLINE Quad<V> cubicSum(const Quad<V>& p0, const Quad<V>& u, const Quad<V>& w,
                        const Quad<V>& z, __m128 d1, __m128 d2, __m128 d3) {
    Quad<V> v = p0 + u * widen<V>(d1);
    v = v + w * widen<V>(d2);
    return v + z * widen<V>(d3);
}

// For 8U and 16U samples the differences are whole numbers, each formed exactly by the double
// arithmetic (no intermediate exceeds 2^20) and exactly representable as a float
// (|d3| <= 8 * 65535 < 2^24); int32 arithmetic forms the same whole numbers:
// d1 = p1 - p0, d2 = p2 - 2 p1 + p0, d3 = p3 - 3 p2 + 3 p1 - p0.
inline void integerDifferences(__m128i p0, __m128i p1, __m128i p2, __m128i p3, __m128* d1,
                               __m128* d2, __m128* d3) {
    const __m128i e1 = _mm_sub_epi32(p1, p0);
    const __m128i e2 = _mm_sub_epi32(_mm_sub_epi32(p2, p1), e1);
    const __m128i twice = _mm_add_epi32(p2, p2);
    const __m128i e3 = _mm_sub_epi32(_mm_add_epi32(_mm_sub_epi32(p3, twice), p1), e2);
    *d1 = _mm_cvtepi32_ps(e1);
    *d2 = _mm_cvtepi32_ps(e2);
    *d3 = _mm_cvtepi32_ps(e3);
}

template <class V, typename T>
int32_t vecCubicRecords(const T* s, int32_t e, int32_t count, float* records) {
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const T* p = s + x;
        __m128 r0, r1, r2, r3;
        if constexpr (std::is_same<T, float>::value) {
            r0 = load4(p - e);
            const __m128 f1 = load4(p), f2 = load4(p + e), f3 = load4(p + 2 * e);
            cubicDifferences(widen<V>(r0), widen<V>(f1), widen<V>(f2), widen<V>(f3), &r1, &r2,
                             &r3);
        } else {
            const __m128i i0 = load4i(p - e);
            integerDifferences(i0, load4i(p), load4i(p + e), load4i(p + 2 * e), &r1, &r2, &r3);
            r0 = _mm_cvtepi32_ps(i0);
        }
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        float* r = records + 4 * static_cast<ptrdiff_t>(x);
        _mm_storeu_ps(r, r0);
        _mm_storeu_ps(r + 4, r1);
        _mm_storeu_ps(r + 8, r2);
        _mm_storeu_ps(r + 12, r3);
    }
    return x;
}

template <class V, typename T>
int32_t vecLinearRecords(const T* s, int32_t e, int32_t count, float* records) {
    int32_t x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128 a = load4(s + x), b = load4(s + x + e);
        float* r = records + 2 * static_cast<ptrdiff_t>(x);
        _mm_storeu_ps(r, _mm_unpacklo_ps(a, b));
        _mm_storeu_ps(r + 4, _mm_unpackhi_ps(a, b));
    }
    return x;
}

template <class V>
int32_t vecCubicGather(const float* records, const int32_t* index, const float* cu,
                       const float* cw, const float* cz, int32_t count, float* out) {
    int32_t n = 0;
    for (; n + 4 <= count; n += 4) {
        __m128 p0 = _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[n]));
        __m128 d1 = _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[n + 1]));
        __m128 d2 = _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[n + 2]));
        __m128 d3 = _mm_loadu_ps(records + 4 * static_cast<ptrdiff_t>(index[n + 3]));
        _MM_TRANSPOSE4_PS(p0, d1, d2, d3);
        const Quad<V> v = cubicSum(widen<V>(p0), widen<V>(_mm_loadu_ps(cu + n)),
                                   widen<V>(_mm_loadu_ps(cw + n)), widen<V>(_mm_loadu_ps(cz + n)),
                                   d1, d2, d3);
        _mm_storeu_ps(out + n, narrow(v));
    }
    return n;
}

// Record pair (a, b) of index i into the low or high half of a vector.
inline __m128 loadPairs(const float* records, int32_t i, int32_t k) {
    const __m128 low = _mm_castpd_ps(
        _mm_load_sd(reinterpret_cast<const double*>(records + 2 * static_cast<ptrdiff_t>(i))));
    const float* high = records + 2 * static_cast<ptrdiff_t>(k);
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(high));
}

template <class V>
int32_t vecLinearGather(const float* records, const int32_t* index, const float* weights,
                        int32_t count, float* out) {
    int32_t n = 0;
    for (; n + 4 <= count; n += 4) {
        const __m128 x = loadPairs(records, index[n], index[n + 1]);
        const __m128 y = loadPairs(records, index[n + 2], index[n + 3]);
        const Quad<V> a = widen<V>(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
        const Quad<V> b = widen<V>(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
        const Quad<V> t = widen<V>(_mm_loadu_ps(weights + n));
        _mm_storeu_ps(out + n, narrow(a + t * (b - a)));
    }
    return n;
}

template <class V, typename T>
int32_t vecCubicBlend(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
    const Quad<V> u = splat<V>(coeffs[0]), w = splat<V>(coeffs[1]), z = splat<V>(coeffs[2]);
    auto value = [&](int32_t n) KRO_QUAD_INLINE {
        const Quad<V> p0 = widen<V>(_mm_loadu_ps(B[0] + n));
        __m128 d1, d2, d3;
        cubicDifferences(p0, widen<V>(_mm_loadu_ps(B[1] + n)), widen<V>(_mm_loadu_ps(B[2] + n)),
                         widen<V>(_mm_loadu_ps(B[3] + n)), &d1, &d2, &d3);
        return cubicSum(p0, u, w, z, d1, d2, d3);
    };
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) storeBlend8<V, true>(out + n, value(n), value(n + 4));
    return n;
}

template <class V, typename T>
int32_t vecLinearBlend(T* out, int32_t count, float t, const float* U, const float* L) {
    const Quad<V> lower = splat<V>(t), upper = splat<V>(1.0 - static_cast<double>(t));
    auto value = [&](int32_t n) KRO_QUAD_INLINE {
        return widen<V>(_mm_loadu_ps(U + n)) * upper + widen<V>(_mm_loadu_ps(L + n)) * lower;
    };
    int32_t n = 0;
    for (; n + 8 <= count; n += 8) storeBlend8<V, false>(out + n, value(n), value(n + 4));
    return n;
}

// The primitives of lane type V as a table: the vector bulk of each row, then the rest through
// the table kTail() of a slower path.
template <class V, const ZoomSimdOps& (*kTail)()>
struct VecTable {
    template <typename T>
    static void cubicRecords(const T* s, int32_t e, int32_t count, float* records) {
        const int32_t done = vecCubicRecords<V>(s, e, count, records);
        kTail().template rows<T>().cubicRecords(s + done, e, count - done,
                                                records + 4 * static_cast<ptrdiff_t>(done));
    }
    template <typename T>
    static void linearRecords(const T* s, int32_t e, int32_t count, float* records) {
        const int32_t done = vecLinearRecords<V>(s, e, count, records);
        kTail().template rows<T>().linearRecords(s + done, e, count - done,
                                                 records + 2 * static_cast<ptrdiff_t>(done));
    }
    template <typename T>
    static void cubicBlend(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
        const int32_t done = vecCubicBlend<V>(out, count, coeffs, B);
        const float* const rest[4] = {B[0] + done, B[1] + done, B[2] + done, B[3] + done};
        kTail().template rows<T>().cubicBlend(out + done, count - done, coeffs, rest);
    }
    template <typename T>
    static void linearBlend(T* out, int32_t count, float t, const float* U, const float* L) {
        const int32_t done = vecLinearBlend<V>(out, count, t, U, L);
        kTail().template rows<T>().linearBlend(out + done, count - done, t, U + done, L + done);
    }
    static void cubicGather(const float* records, const int32_t* index, const float* cu,
                            const float* cw, const float* cz, int32_t count, float* out) {
        const int32_t done = vecCubicGather<V>(records, index, cu, cw, cz, count, out);
        kTail().cubicGather(records, index + done, cu + done, cw + done, cz + done,
                            count - done, out + done);
    }
    static void linearGather(const float* records, const int32_t* index, const float* weights,
                             int32_t count, float* out) {
        const int32_t done = vecLinearGather<V>(records, index, weights, count, out);
        kTail().linearGather(records, index + done, weights + done, count - done, out + done);
    }
    template <typename T>
    static constexpr ZoomSimdRows<T> rows() {
        return {&cubicRecords<T>, &linearRecords<T>, &cubicBlend<T>, &linearBlend<T>};
    }
    static constexpr ZoomSimdOps ops() {
        return {rows<uint8_t>(),  rows<uint16_t>(), rows<float>(), &cubicGather,
                &linearGather,    &linearGather,    nullptr,       nullptr};
    }
};

// The double blends as the fallback of the single precision ones (zoom/kernels/float_blend.h).
template <class V>
struct VecDoubleBlends {
    template <typename T>
    static int32_t linear(T* out, int32_t count, float t, const float* U, const float* L) {
        return vecLinearBlend<V>(out, count, t, U, L);
    }
    template <typename T>
    static int32_t cubic(T* out, int32_t count, const float coeffs[3], const float* const B[4]) {
        return vecCubicBlend<V>(out, count, coeffs, B);
    }
};

}  // namespace
