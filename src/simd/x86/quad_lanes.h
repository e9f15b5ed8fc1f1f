// Four values in double precision over an x86 lane type V of V::kParts vectors of doubles
// (SSE2: two halves of two; AVX2: one vector of four), their arithmetic and the exact
// conversions from and to four floats. Included inside a target region after the intrinsics
// header and the lane type (simd/sse2/lanes.h, simd/avx2/lanes.h); internal linkage, so each
// unit keeps its own copy, compiled for its own level.
#pragma once

namespace {

// Every function that returns a Quad is always inlined. GCC 12 miscompiles such a function of a
// unit that enables AVX by a target pragma when it stays out of line (as the sanitizer builds
// make it): it puts a vzeroupper between the value in ymm0 and the return, which clears the
// upper two lanes the caller reads.
#ifndef KRO_QUAD_INLINE
#define KRO_QUAD_INLINE __attribute__((always_inline))
#endif

// Four values in double precision.
template <class V>
struct Quad {
    typename V::D v[V::kParts];
};

template <class V>
inline KRO_QUAD_INLINE Quad<V> operator+(const Quad<V>& a, const Quad<V>& b) {
    Quad<V> r;
    for (int i = 0; i < V::kParts; ++i) r.v[i] = V::add(a.v[i], b.v[i]);
    return r;
}
template <class V>
inline KRO_QUAD_INLINE Quad<V> operator-(const Quad<V>& a, const Quad<V>& b) {
    Quad<V> r;
    for (int i = 0; i < V::kParts; ++i) r.v[i] = V::sub(a.v[i], b.v[i]);
    return r;
}
template <class V>
inline KRO_QUAD_INLINE Quad<V> operator*(const Quad<V>& a, const Quad<V>& b) {
    Quad<V> r;
    for (int i = 0; i < V::kParts; ++i) r.v[i] = V::mul(a.v[i], b.v[i]);
    return r;
}
template <class V>
inline KRO_QUAD_INLINE Quad<V> clampQuad(const Quad<V>& a, double low, double high) {
    Quad<V> r;
    for (int i = 0; i < V::kParts; ++i)
        r.v[i] = V::min(V::max(a.v[i], V::set1(low)), V::set1(high));
    return r;
}
template <class V>
inline KRO_QUAD_INLINE Quad<V> splat(double x) {
    Quad<V> r;
    for (int i = 0; i < V::kParts; ++i) r.v[i] = V::set1(x);
    return r;
}
template <class V>
inline KRO_QUAD_INLINE Quad<V> widen(__m128 f) {
    Quad<V> r;
    V::widen(f, r.v);
    return r;
}
template <class V>
inline __m128 narrow(const Quad<V>& q) {
    return V::narrow(q.v);
}

}  // namespace
