// The memory-traffic bound of a row: what it costs at the least to read the source once and
// write the destination once.
#pragma once

#include "images.h"

// Copies the destination's bytes from `scratch` (a buffer of the destination's size) into the
// destination and reads every source byte.
void boundPass(const Image& src, const Image& dst, const unsigned char* scratch);
