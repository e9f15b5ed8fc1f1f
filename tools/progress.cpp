// The progress bar.
#include "progress.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace kro_tools {

namespace {

// One second, or the non-negative number of seconds KRO_RESIZE_PROGRESS_AFTER gives.
std::chrono::steady_clock::duration barDelay() {
    const char* text = getenv("KRO_RESIZE_PROGRESS_AFTER");
    if (text && *text) {
        char* end = nullptr;
        const double seconds = strtod(text, &end);
        // The whole text must be a number from 0 to 3600; trailing characters, NaN or a larger
        // value fall back to one second.
        if (*end == '\0' && seconds >= 0 && seconds <= 3600)
            return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(seconds));
    }
    return std::chrono::seconds(1);
}

}  // namespace

Progress::Progress(bool wanted)
    : enabled_(wanted && isatty(STDERR_FILENO)),
      delay_(barDelay()),
      start_(std::chrono::steady_clock::now()) {}

void Progress::update(const char* step, double done) {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < delay_) return;
    // The first drawing and a finished share (1 or more) skip the 100 ms limit, so a full bar is
    // not lost to it.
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
    std::lock_guard<std::mutex> lock(mutex_);
    if (!drawn_) return;
    // The drawn line is 50 columns wide: 33 for the bar with its brackets and space, 5 for the
    // percentage and space, 12 for the step. A step name longer than 12 characters would leave its
    // end on screen.
    fprintf(stderr, "\r%*s\r", 50, "");
    fflush(stderr);
    drawn_ = false;
}

}  // namespace kro_tools
