// The progress bar.
#include "progress.h"

#include <stdio.h>
#include <unistd.h>

namespace kro_tools {

// Draws a text bar on standard error by rewriting one line; drawn_ records that a bar is showing,
// so finish, also called by the destructor, clears only what was drawn.
Progress::Progress(bool wanted)
    : enabled_(wanted && isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()) {}

void Progress::update(const char* step, double done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    // A share of 1 skips the 100 ms limit, so the full bar still appears right after another
    // update.
    if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done < 1) return;
    last_ = now;
    if (done < 0) done = 0;
    if (done > 1) done = 1;
    constexpr int kWidth = 30;
    char bar[kWidth + 1];
    const int filled = int(done * kWidth);
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    fprintf(stderr, "\r[%s] %3d%% %-12s", bar, int(done * 100), step);
    fflush(stderr);
    drawn_ = true;
}

void Progress::finish() {
    if (!drawn_) return;
    // The blanks match the bar's width: 32 + 1 + 4 + 1 + 12 = 50 columns.
    fprintf(stderr, "\r%*s\r", 50, "");
    fflush(stderr);
    drawn_ = false;
}

}  // namespace kro_tools
