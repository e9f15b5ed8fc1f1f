// Linear decimation kernels for 8U, 16U and 32F: a sample between two source elements weighs
// them by its fraction; integer results are truncated.
#include "taps.h"

KRO_DECIMATE_TAPS_FAMILY(LinearTaps)
