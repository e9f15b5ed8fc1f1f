// A progress bar on standard error for runs that take a while: drawn only when standard error
// is a terminal, from one second after the start, at most ten times a second. The environment
// variable KRO_RESIZE_PROGRESS_AFTER sets that delay in seconds instead (0: from the start), so
// that a test sees the bar of a run that takes a fraction of a second.
#pragma once

#include <chrono>
#include <mutex>

namespace kro_tools {

class Progress {
public:
    // Shown only when `wanted` and standard error is a terminal.
    explicit Progress(bool wanted);
    ~Progress() { finish(); }
    // The step now running and the share of the whole run done (0 to 1); from any thread.
    void update(const char* step, double done);
    // Clears the bar.
    void finish();

private:
    bool enabled_ = false, drawn_ = false;
    std::chrono::steady_clock::duration delay_;
    std::chrono::steady_clock::time_point start_, last_;
    std::mutex mutex_;  // the output is written while the next rows are resampled
};

}  // namespace kro_tools
