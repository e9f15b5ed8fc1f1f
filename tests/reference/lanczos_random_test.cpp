// The library's Lanczos method against the reference on random cases: the zoom and resize
// cases of the other methods (every depth, order, channel layout, ROI and COI, masks, tiled
// images and factors in both directions) with KRO_INTER_LANCZOS, and the same cases reduced
// through kroDecimate, on one thread and on the pool. Every byte of the destination must agree,
// and the status.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "pool/pool.h"
#include "reference/comparison.h"
#include "reference/zoom_cases.h"

namespace {

constexpr uint32_t kSeed = 0x4c33u;

zoom_cases::ZoomCase lanczosCase(std::mt19937& rng) {
    zoom_cases::ZoomCase c = zoom_cases::randomCase(rng);
    c.method = KRO_INTER_LANCZOS;
    return c;
}

// The same case reduced: each enlarging factor turned over, through kroDecimate (which does
// not read the masks the case hangs on the images).
zoom_cases::ZoomCase decimationCase(std::mt19937& rng) {
    zoom_cases::ZoomCase c = lanczosCase(rng);
    c.decimate = true;
    if (c.xDst > c.xSrc) std::swap(c.xDst, c.xSrc);
    if (c.yDst > c.ySrc) std::swap(c.yDst, c.ySrc);
    return c;
}

TEST(ReferenceLanczos, RandomZoomsAndResizesAgreeWithTheLibrary) {
    kro_compare::ReturningMode returning;
    kro_compare::runRandomCases(kSeed, 700, lanczosCase, zoom_cases::runCase);
}

TEST(ReferenceLanczos, RandomDecimationsAgreeWithTheLibrary) {
    kro_compare::ReturningMode returning;
    kro_compare::runRandomCases(kSeed + 1, 500, decimationCase, zoom_cases::runCase);
}

TEST(ReferenceLanczos, RandomCallsOnThePool) {
    kro_compare::ReturningMode returning;
    kroSetNumThreads(7);
    kroTestSetPieceMinimum(64, 16);
    kro_compare::runRandomCases(kSeed + 2, 300, lanczosCase, zoom_cases::runCase);
    kro_compare::runRandomCases(kSeed + 3, 200, decimationCase, zoom_cases::runCase);
    kroTestSetPieceMinimum(0, 0);
    kroSetNumThreads(1);
}

}  // namespace
