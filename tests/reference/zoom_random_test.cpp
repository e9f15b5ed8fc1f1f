// The library's zoom and resize against the reference on random cases: every depth and order,
// one to four channels with or without alpha, ROIs and COIs on both sides (also reaching past
// the image), source and destination masks (with ROIs), plain and tiled images of several tile
// sizes, border words on the source, factors in both directions and every interpolation. Every
// byte of the destination must agree, and the status. A failing case prints its parameters and
// how to run it alone (KRO_REF_CASE=n).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "pool/pool.h"
#include "reference/comparison.h"
#include "reference/reference.h"
#include "reference/zoom_cases.h"

namespace {

constexpr uint32_t kSeed = 0x27u;
using zoom_cases::randomCase;
using zoom_cases::runCase;

TEST(ReferenceZoom, RandomCallsAgreeWithTheLibrary) {
    kro_compare::ReturningMode returning;
    kro_compare::runRandomCases(kSeed, 4000, randomCase, runCase);
}

TEST(ReferenceZoom, RandomCallsOnThePool) {
    kro_compare::ReturningMode returning;
    kroSetNumThreads(7);
    kroTestSetPieceMinimum(64, 16);
    kro_compare::runRandomCases(kSeed + 1, 1500, randomCase, runCase);
    kroTestSetPieceMinimum(0, 0);
    kroSetNumThreads(1);
}

}  // namespace
