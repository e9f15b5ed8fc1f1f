// The zoom kernel table: each entry adapts the gathered call to one kernel's own arguments, for
// the plain kernels and for the fast kernels of every path.
#include "zoom/kernels/columns.h"
#include "zoom/kernels/kernels.h"
#include "zoom/kernels/simd.h"

#include <stddef.h>

namespace {

// Only the pointer type changes here, so whatever is later added to the result counts in elements
// of T: a step of 100 moves 200 bytes when T is uint16_t. T must therefore be the element type of
// the depth the entry is listed under.
template <typename T>
const T* source(const ZoomCall& c) {
    return reinterpret_cast<const T*>(c.src);
}
template <typename T>
T* destination(const ZoomCall& c) {
    return reinterpret_cast<T*>(c.dst);
}

// The 1-bit kernel takes bit offsets where the others take channel counts or plane steps. It also
// writes to c.colOffsets, so running the same call twice shifts the columns twice: with srcBit 3,
// an entry of 5 becomes 8 and then 11.
void runNearest1u(const ZoomCall& c) {
    kroZoomNearest1u(c.src, c.dst, c.dstStep, c.width, c.height, c.srcBit, c.dstBit,
                     c.rowOffsets, c.colOffsets, c.mask, c.maskStep, c.maskBit);
}

// The kernel is a template argument rather than a run-time value, so each instance is an ordinary
// function of the ZoomKernelRun type and its address can stand in the table. No source step is
// handed over, so rowOffsets must already hold the full element distance to each source row.
template <typename T, void (*K)(const T*, T*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                const int32_t*, const int32_t*, const uint8_t*, int32_t,
                                int32_t)>
void runNearestPixel(const ZoomCall& c) {
    K(source<T>(c), destination<T>(c), c.dstStep, c.width, c.height, c.channels, c.dstChannels,
      c.rowOffsets, c.colOffsets, c.mask, c.maskStep, c.maskBit);
}

// Here c.channels is the number of planes, and the two plane steps take the place of the
// destination pixel step. The signature differs from the pixel one, so a kernel of the wrong order
// does not compile.
template <typename T, void (*K)(const T*, T*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t, const int32_t*, const int32_t*, const uint8_t*,
                                int32_t, int32_t)>
void runNearestPlane(const ZoomCall& c) {
    K(source<T>(c), destination<T>(c), c.dstStep, c.width, c.height, c.channels,
      c.srcPlaneStep, c.dstPlaneStep, c.rowOffsets, c.colOffsets, c.mask, c.maskStep,
      c.maskBit);
}

// Arguments 8 and 9: pixel steps in pixel order, plane steps in plane order.
inline int32_t srcPitch(const ZoomCall& c, bool plane) {
    // With three channels stored in four-element pixels, pixel order gives 4 here, not 3: this is
    // the distance between pixels, while c.channels says how many values of each are processed.
    return plane ? c.srcPlaneStep : c.srcChannels;
}
inline int32_t dstPitch(const ZoomCall& c, bool plane) {
    return plane ? c.dstPlaneStep : c.dstChannels;
}

// Pixel and plane kernels share this signature, so the compiler cannot notice a kPlane that
// disagrees with K. A wrong flag would hand a plane step to a kernel that uses it as a pixel step,
// and reads and writes would land far from their pixels.
template <typename T, bool kPlane,
          void (*K)(const T*, T*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                    const int32_t*, const int32_t*, const float*, const float*, float*, float*,
                    const uint8_t*, int32_t, int32_t)>
void runLinear(const ZoomCall& c) {
    K(source<T>(c), destination<T>(c), c.srcStep, c.dstStep, c.width, c.height, c.channels,
      srcPitch(c, kPlane), dstPitch(c, kPlane), c.rowOffsets, c.colOffsets, c.rowWeights,
      c.colWeights, c.buffers[0], c.buffers[1], c.mask, c.maskStep, c.maskBit);
}

// Like runLinear, but all four row buffers must be set, where linear uses only the first two. The
// same care applies to kPlane, which must match the order of K.
template <typename T, bool kPlane,
          void (*K)(const T*, T*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                    const int32_t*, const int32_t*, const float*, const float*, float*, float*,
                    float*, float*, const uint8_t*, int32_t, int32_t)>
void runCubic(const ZoomCall& c) {
    K(source<T>(c), destination<T>(c), c.srcStep, c.dstStep, c.width, c.height, c.channels,
      srcPitch(c, kPlane), dstPitch(c, kPlane), c.rowOffsets, c.colOffsets, c.rowWeights,
      c.colWeights, c.buffers[0], c.buffers[1], c.buffers[2], c.buffers[3], c.mask, c.maskStep,
      c.maskBit);
}

// Type, order and level are all fixed at compile time, because a table entry is a bare function
// pointer and cannot carry them. The primitives are looked up on each run and the result is
// dereferenced unchecked, so kLevel must be one that has a set of primitives.
template <typename T, bool kPlane, SimdLevel kLevel>
void runNearestFast(const ZoomCall& c) {
    kroZoomNearestFast<T>(c, kPlane, *kroZoomSimdOps(kLevel));
}

template <typename T, bool kPlane, SimdLevel kLevel>
void runLinearFast(const ZoomCall& c) {
    kroZoomLinearFast<T>(c, kPlane, *kroZoomSimdOps(kLevel));
}

template <typename T, bool kPlane, SimdLevel kLevel>
void runCubicFast(const ZoomCall& c) {
    kroZoomCubicFast<T>(c, kPlane, *kroZoomSimdOps(kLevel));
}

// Must be listed with the run function that has the same T, kPlane and kLevel, because the plans
// depend on the element type, the layout and the primitives. The result is passed on unchanged, so
// false still tells the caller that no plans were made.
template <typename T, bool kPlane, SimdLevel kLevel>
bool nearestColumns(const ZoomCall& c, ZoomColumns* columns) {
    return kroZoomNearestColumns<T>(c, kPlane, *kroZoomSimdOps(kLevel), columns);
}

template <typename T, bool kPlane, SimdLevel kLevel>
bool linearColumns(const ZoomCall& c, ZoomColumns* columns) {
    return kroZoomLinearColumns<T>(c, kPlane, *kroZoomSimdOps(kLevel), columns);
}

template <typename T, bool kPlane, SimdLevel kLevel>
bool cubicColumns(const ZoomCall& c, ZoomColumns* columns) {
    return kroZoomCubicColumns<T>(c, kPlane, *kroZoomSimdOps(kLevel), columns);
}

// Used on the entry side of the comparison in lookUp: an entry holding it matches whatever data
// order is asked for. The 1-bit entries use it, since one kernel serves both orders.
constexpr int32_t kAnyOrder = -1;

// The first three fields are the key and the last two the answer. The tables fill entries by
// position, so changing the order of the fields means changing every row.
struct Entry {
    int32_t interpolate, depth, dataOrder;
    ZoomKernelRun run;
    // Null in all plain entries and in the fast 1-bit entry, which have no plans to prepare.
    ZoomColumnsMake columns;  // the fast kernels' column plans
};

// Nearest covers all four depths, while linear and cubic have no 1-bit entry, so asking for those
// finds nothing. No two rows share a key, so their order does not affect the result. In each row
// the depth, the type argument, the flag and the kernel name must agree.
const Entry kKernels[] = {
    {KRO_INTER_NN, KRO_DEPTH_1U, kAnyOrder, &runNearest1u, nullptr},
    {KRO_INTER_NN, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL,
     &runNearestPixel<uint8_t, kroZoomNearest8uPixel>, nullptr},
    {KRO_INTER_NN, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE,
     &runNearestPlane<uint8_t, kroZoomNearest8uPlane>, nullptr},
    {KRO_INTER_NN, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL,
     &runNearestPixel<uint16_t, kroZoomNearest16uPixel>, nullptr},
    {KRO_INTER_NN, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE,
     &runNearestPlane<uint16_t, kroZoomNearest16uPlane>, nullptr},
    {KRO_INTER_NN, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL,
     &runNearestPixel<float, kroZoomNearest32fPixel>, nullptr},
    {KRO_INTER_NN, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE,
     &runNearestPlane<float, kroZoomNearest32fPlane>, nullptr},
    {KRO_INTER_LINEAR, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL,
     &runLinear<uint8_t, false, kroZoomLinear8uPixel>, nullptr},
    {KRO_INTER_LINEAR, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE,
     &runLinear<uint8_t, true, kroZoomLinear8uPlane>, nullptr},
    {KRO_INTER_LINEAR, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL,
     &runLinear<uint16_t, false, kroZoomLinear16uPixel>, nullptr},
    {KRO_INTER_LINEAR, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE,
     &runLinear<uint16_t, true, kroZoomLinear16uPlane>, nullptr},
    {KRO_INTER_LINEAR, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL,
     &runLinear<float, false, kroZoomLinear32fPixel>, nullptr},
    {KRO_INTER_LINEAR, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE,
     &runLinear<float, true, kroZoomLinear32fPlane>, nullptr},
    {KRO_INTER_CUBIC, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL,
     &runCubic<uint8_t, false, kroZoomCubic8uPixel>, nullptr},
    {KRO_INTER_CUBIC, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE,
     &runCubic<uint8_t, true, kroZoomCubic8uPlane>, nullptr},
    {KRO_INTER_CUBIC, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL,
     &runCubic<uint16_t, false, kroZoomCubic16uPixel>, nullptr},
    {KRO_INTER_CUBIC, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE,
     &runCubic<uint16_t, true, kroZoomCubic16uPlane>, nullptr},
    {KRO_INTER_CUBIC, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL,
     &runCubic<float, false, kroZoomCubic32fPixel>, nullptr},
    {KRO_INTER_CUBIC, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE,
     &runCubic<float, true, kroZoomCubic32fPlane>, nullptr},
};

// The fast kernels over the primitives of one level.
template <SimdLevel kPath>
struct FastKernels {
    // Holds the same set of keys as kKernels, so that every fast kernel has a plain one to be
    // compared with; add or remove rows in both. Each level gets its own array with its own
    // function addresses, except that the 1-bit row names the same function at every level.
    static constexpr Entry kEntries[] = {
        {KRO_INTER_NN, KRO_DEPTH_1U, kAnyOrder, &kroZoomNearest1uFast, nullptr},
        {KRO_INTER_NN, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL, &runNearestFast<uint8_t, false, kPath>,
         &nearestColumns<uint8_t, false, kPath>},
        {KRO_INTER_NN, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE, &runNearestFast<uint8_t, true, kPath>,
         &nearestColumns<uint8_t, true, kPath>},
        {KRO_INTER_NN, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL, &runNearestFast<uint16_t, false, kPath>,
         &nearestColumns<uint16_t, false, kPath>},
        {KRO_INTER_NN, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE, &runNearestFast<uint16_t, true, kPath>,
         &nearestColumns<uint16_t, true, kPath>},
        {KRO_INTER_NN, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL, &runNearestFast<float, false, kPath>,
         &nearestColumns<float, false, kPath>},
        {KRO_INTER_NN, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE, &runNearestFast<float, true, kPath>,
         &nearestColumns<float, true, kPath>},
        {KRO_INTER_LINEAR, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL,
         &runLinearFast<uint8_t, false, kPath>,
         &linearColumns<uint8_t, false, kPath>},
        {KRO_INTER_LINEAR, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE,
         &runLinearFast<uint8_t, true, kPath>,
         &linearColumns<uint8_t, true, kPath>},
        {KRO_INTER_LINEAR, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL,
         &runLinearFast<uint16_t, false, kPath>,
         &linearColumns<uint16_t, false, kPath>},
        {KRO_INTER_LINEAR, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE,
         &runLinearFast<uint16_t, true, kPath>,
         &linearColumns<uint16_t, true, kPath>},
        {KRO_INTER_LINEAR, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL,
         &runLinearFast<float, false, kPath>,
         &linearColumns<float, false, kPath>},
        {KRO_INTER_LINEAR, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE,
         &runLinearFast<float, true, kPath>,
         &linearColumns<float, true, kPath>},
        {KRO_INTER_CUBIC, KRO_DEPTH_8U, KRO_DATA_ORDER_PIXEL,
         &runCubicFast<uint8_t, false, kPath>,
         &cubicColumns<uint8_t, false, kPath>},
        {KRO_INTER_CUBIC, KRO_DEPTH_8U, KRO_DATA_ORDER_PLANE,
         &runCubicFast<uint8_t, true, kPath>,
         &cubicColumns<uint8_t, true, kPath>},
        {KRO_INTER_CUBIC, KRO_DEPTH_16U, KRO_DATA_ORDER_PIXEL,
         &runCubicFast<uint16_t, false, kPath>,
         &cubicColumns<uint16_t, false, kPath>},
        {KRO_INTER_CUBIC, KRO_DEPTH_16U, KRO_DATA_ORDER_PLANE,
         &runCubicFast<uint16_t, true, kPath>,
         &cubicColumns<uint16_t, true, kPath>},
        {KRO_INTER_CUBIC, KRO_DEPTH_32F, KRO_DATA_ORDER_PIXEL,
         &runCubicFast<float, false, kPath>,
         &cubicColumns<float, false, kPath>},
        {KRO_INTER_CUBIC, KRO_DEPTH_32F, KRO_DATA_ORDER_PLANE,
         &runCubicFast<float, true, kPath>,
         &cubicColumns<float, true, kPath>},
    };
};

// Returned when nothing matches. Because it is a real entry with null pointers, callers can read
// run or columns from any result of lookUp without testing it first.
const Entry kNone = {0, 0, 0, nullptr, nullptr};

// N is deduced from the array, so one search serves the plain table and those of all levels, and
// no length has to be kept in step with the rows.
template <size_t N>
const Entry& lookUp(const Entry (&entries)[N], int32_t interpolate, int32_t depth,
                    int32_t dataOrder) {
    // The first match wins. Nearest with 1-bit depth in plane order stops at the first row through
    // kAnyOrder; linear with 1-bit depth passes every row and falls through to kNone.
    for (const Entry& e : entries)
        if (e.interpolate == interpolate && e.depth == depth &&
            (e.dataOrder == kAnyOrder || e.dataOrder == dataOrder))
            return e;
    return kNone;
}

// The fast kernels' entry at a level.
const Entry& fastEntry(int32_t interpolate, int32_t depth, int32_t dataOrder, SimdLevel level) {
    // Turns the run-time level into a template argument. The switch is on what kroZoomPathLevel
    // returns, not on the level itself, so that function decides which set of entries a level
    // uses.
    switch (kroZoomPathLevel(level)) {
        case kSimdAvx512:
            return lookUp(FastKernels<kSimdAvx512>::kEntries, interpolate, depth, dataOrder);
        case kSimdAvx2:
            return lookUp(FastKernels<kSimdAvx2>::kEntries, interpolate, depth, dataOrder);
        case kSimdSse2:
            return lookUp(FastKernels<kSimdSse2>::kEntries, interpolate, depth, dataOrder);
        case kSimdNeon:
            return lookUp(FastKernels<kSimdNeon>::kEntries, interpolate, depth, dataOrder);
        // Takes kSimdPlain and any value without a case of its own, so a new path needs a case
        // here or it runs on the one-value-at-a-time primitives.
        default:
            return lookUp(FastKernels<kSimdPlain>::kEntries, interpolate, depth, dataOrder);
    }
}

}  // namespace

// Searches the plain table alone, so the answer does not depend on the processor or on the level
// in force.
ZoomKernelRun kroZoomPlainKernelFor(int32_t interpolate, int32_t depth, int32_t dataOrder) {
    return lookUp(kKernels, interpolate, depth, dataOrder).run;
}

// A combination without an entry gives null, which the caller must test before calling through the
// pointer.
ZoomKernelRun kroZoomKernelFor(int32_t interpolate, int32_t depth, int32_t dataOrder,
                               SimdLevel level) {
    return fastEntry(interpolate, depth, dataOrder, level).run;
}

// The level is read at each lookup and is fixed in the returned pointer, so a kernel kept from
// earlier goes on using the level it was found at.
ZoomKernelRun kroZoomKernelFor(int32_t interpolate, int32_t depth, int32_t dataOrder) {
    return kroZoomKernelFor(interpolate, depth, dataOrder, kroSimdLevel());
}

// Reads the level in the same way as the three-argument kroZoomKernelFor, so the two results come
// from one entry as long as the level is the same at both calls. Null does not prove that there is
// no kernel: the 1-bit kernel exists but has no plans.
ZoomColumnsMake kroZoomColumnsFor(int32_t interpolate, int32_t depth, int32_t dataOrder) {
    return fastEntry(interpolate, depth, dataOrder, kroSimdLevel()).columns;
}
