// The Lanczos vector loops at the level in force, from the level table.
#include "lanczos/simd.h"

const LanczosSimdOps* kroLanczosSimdOps() { return kroSimdLevelTable(kroSimdLevel()).lanczos; }
