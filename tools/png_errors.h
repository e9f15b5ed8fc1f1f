// libpng's error and row hooks as the tools use them: an error keeps its message and jumps back
// to the caller's setjmp, warnings are dropped, and each finished row may move a progress bar.
#pragma once

#include <png.h>
#include <stdio.h>

#include "progress.h"

namespace kro_tools {

struct PngError {
    char message[200];
    Progress* progress;
    const char* step;
    double rows;
};

inline void pngFail(png_structp png, png_const_charp message) {
    PngError* e = static_cast<PngError*>(png_get_error_ptr(png));
    snprintf(e->message, sizeof e->message, "%s", message);
    png_longjmp(png, 1);
}

inline void pngWarn(png_structp, png_const_charp) {}

inline void pngRowDone(png_structp png, png_uint_32 row, int) {
    PngError* e = static_cast<PngError*>(png_get_error_ptr(png));
    if (e->progress) e->progress->update(e->step, row / e->rows);
}

}  // namespace kro_tools
