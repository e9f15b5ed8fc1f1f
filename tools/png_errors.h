// libpng's error, output and row hooks as the tools use them: an error keeps its message and
// jumps back to the caller's setjmp, warnings are dropped, a failed write says why (a full disk
// is "No space left on device", not libpng's "Write Error"), and each finished row may move a
// progress bar.
#pragma once

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <string.h>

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

inline void pngWriteData(png_structp png, png_bytep data, size_t length) {
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    errno = 0;
    if (fwrite(data, 1, length, file) != length)
        png_error(png, errno ? strerror(errno) : "the file could not be written");
}

inline void pngFlushData(png_structp png) {
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    errno = 0;
    if (fflush(file) != 0) png_error(png, errno ? strerror(errno) : "the file could not be written");
}

// Sends a PNG being written to `file` through pngWriteData.
inline void pngWriteTo(png_structp png, FILE* file) {
    png_set_write_fn(png, file, pngWriteData, pngFlushData);
}

inline void pngRowDone(png_structp png, png_uint_32 row, int) {
    PngError* e = static_cast<PngError*>(png_get_error_ptr(png));
    if (e->progress) e->progress->update(e->step, row / e->rows);
}

}  // namespace kro_tools
