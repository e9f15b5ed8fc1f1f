// The peer resampler, OpenCV's cv::resize, run on the same buffers as kro.
#pragma once

#include <cstdint>
#include <string>

#include "images.h"

// Keeps the peer on the calling thread, as kro is by default.
void peerInit();

// Lets the peer use `threads` threads (the threads table).
void peerSetThreads(int32_t threads);

// Resizes src into dst (both of the same peer format) with the peer's counterpart of the kro
// interpolation code; plane-order images are resized one plane at a time.
void peerResize(const Image& src, const Image& dst, int32_t interpolate);

// The peer's version and the x86 instruction sets its dispatch uses in this process (after
// OPENCV_CPU_DISABLE), e.g. "OpenCV 4.6.0, instruction sets in use: SSE SSE2 ... AVX2".
std::string peerDescription();
