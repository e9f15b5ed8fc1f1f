// The demo's contact sheet: labelled pictures side by side in one RGB image.
#pragma once

#include <string>
#include <vector>

#include "image_io.h"

namespace kro_tools {

struct SheetTile {
    std::string label;  // may hold '\n'
    Picture picture;    // any channel count and bits
};

// Lays the rows out top to bottom under a title; each tile is drawn under its label, composited
// over a checkerboard where it has alpha. Tiles below 100 pixels are shown twice as large, tiles
// above 400 pixels reduced by averaging, and the label says so.
Picture makeContactSheet(const std::string& title,
                         const std::vector<std::vector<SheetTile>>& rows);

}  // namespace kro_tools
