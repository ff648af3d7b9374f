#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "io/wav_format.h"
#include "render/song_renderer.h"

namespace Orv {

// One line of progress: the pass's label, if any ("pass 1/2 "), a bar, the
// audio rendered and the total (m:ss.s) and an estimate of the time left
// from the rate so far. A fixed-size text, so that drawing it while
// rendering allocates nothing.
using ProgressLine = std::array<char, 128>;
ProgressLine formatProgressLine(uint64_t renderedFrames, uint64_t totalFrames,
                                double elapsedSeconds, const char* label = "");

// What the closing summary reports.
struct RenderSummary {
    uint64_t outputFrames = 0;    // frames in the file
    uint64_t renderedFrames = 0;  // frames rendered, from the song's start
    double renderSeconds = 0.0;   // wall-clock time of the rendering
    double peakDbfs = 0.0;
    uint64_t clippedSamples = 0;  // samples beyond full scale
    SampleFormat format = SampleFormat::kS16;
};

// The one summary line: duration, render time, real-time factor, peak level
// and the samples clipped (or, for float output, kept beyond full scale).
std::string formatSummaryLine(const RenderSummary& summary);

// Draws the progress line on a terminal, rewriting it in place at most ten
// times a second, and replaces it with the summary at the end.
class ProgressDisplay : public RenderProgressListener {
public:
    ProgressDisplay(std::FILE* terminal, uint64_t totalFrames);
    // A render in passes (a peak normalisation measures, then writes): each
    // pass draws its own bar behind `label`, a string that outlives it, and
    // estimates its time left from its own rate.
    void beginPass(const char* label);
    void renderedFrames(uint64_t frames) override;
    // Seconds since construction, every pass included.
    double elapsedSeconds() const;
    void showSummary(const RenderSummary& summary);

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

    std::FILE* terminal_;
    uint64_t totalFrames_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point passStart_ = start_;
    Clock::time_point lastDrawn_{};
    const char* label_ = "";
};

}  // namespace Orv
