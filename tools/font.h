// A 5 x 7 bitmap font for labels and the test card's text strokes.
#pragma once

#include <stdint.h>

#include <string>

#include "image_io.h"

namespace kro_tools {

constexpr int32_t kGlyphWidth = 5, kGlyphHeight = 7, kGlyphAdvance = 6;

// Width in pixels of the longest line of `text` drawn at `scale`.
int32_t textWidth(const std::string& text, int32_t scale);

// Draws `text` (upper-case letters, digits, space and " /:-.()=,x"; other characters as blanks;
// '\n' starts a new line) with its top left corner at (x, y), writing `value` into every
// channel listed in `color` (one value per channel of the picture). Pixels outside are skipped.
void drawText(Picture& picture, int32_t x, int32_t y, const std::string& text, int32_t scale,
              const uint16_t* color);

}  // namespace kro_tools
