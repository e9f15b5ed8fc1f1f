// The demo's test card, drawn in the program: gradients, fine lines, a zone plate, text-like
// strokes, colour blocks and an alpha ramp.
#pragma once

#include "image_io.h"

namespace kro_tools {

constexpr int32_t kCardWidth = 192, kCardHeight = 144;

// An 8-bit RGBA test card of kCardWidth x kCardHeight pixels.
Picture makeTestCard();

}  // namespace kro_tools
