// Cubic decimation kernels for 8U, 16U and 32F: the cubic through four consecutive source
// elements, evaluated at the sample's fraction; integer results are truncated and clamped.
#include "taps.h"

KRO_DECIMATE_TAPS_FAMILY(CubicTaps)
