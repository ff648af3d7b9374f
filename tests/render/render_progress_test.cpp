/*
 * Checks the exact text of the one-line progress display and of the closing summary, with frames
 * turned into time at 44100 per second, so 6818418 frames reads 2:34.6.
 */
#include "render/progress_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Orv {
namespace {

TEST(RenderProgress, TheLineShowsTheBarTheTimesAndTheTimeLeft) {
    struct Case {
        uint64_t rendered;
        uint64_t total;
        double elapsedSeconds;
        const char* line;
    };
    // The bar has 30 cells filled in proportion, so half the frames give 15 and 441000 of 6615000
    // gives 2. Time left is the elapsed time scaled by the frames still to go: 1.0 s for one
    // fifteenth leaves 14.0 s. With nothing rendered there is no rate, hence unknown.
    const Case cases[] = {
        {0, 6818418, 0.0, "[------------------------------] 0:00.0 / 2:34.6, time left unknown"},
        {3409209, 6818418, 2.5,
         "[###############---------------] 1:17.3 / 2:34.6, about 0:02.5 left"},
        {441000, 6615000, 1.0,
         "[##----------------------------] 0:10.0 / 2:30.0, about 0:14.0 left"},
        {6818418, 6818418, 5.0,
         "[##############################] 2:34.6 / 2:34.6, about 0:00.0 left"},
        {26460000, 264600000, 600.0,
         "[###---------------------------] 10:00.0 / 100:00.0, about 90:00.0 left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(formatProgressLine(c.rendered, c.total, c.elapsedSeconds).data()),
                  c.line);
    }
    // A pass of a normalisation names itself before its bar, and the longest
    // line still fits.
    EXPECT_EQ(std::string(formatProgressLine(26460000, 264600000, 600.0, "pass 1/2 ").data()),
              "pass 1/2 [###---------------------------] 10:00.0 / 100:00.0, about 90:00.0 left");
}

TEST(RenderProgress, TheSummaryGivesDurationSpeedPeakAndClipping) {
    // Speed is renderedFrames / 44100 / renderSeconds: 6818418 frames is 154.6 s, over 5 s that
    // gives 30.9x.
    RenderSummary summary;
    summary.outputFrames = 6818418;
    summary.renderedFrames = 6818418;
    summary.renderSeconds = 5.0;
    summary.peakDbfs = -0.4242;
    summary.clippedSamples = 0;
    EXPECT_EQ(formatSummaryLine(summary),
              "2:34.6 of audio in 5.00 s (30.9x real time), peak -0.42 dBFS, 0 samples clipped");

    // A range: the speed counts every frame rendered from the song's start.
    summary.outputFrames = 441000;
    // Twice the output frames were rendered, so the rendered time appears in brackets and the
    // speed uses 20 s of audio per second, 20.0x.
    summary.renderedFrames = 882000;
    summary.renderSeconds = 1.0;
    summary.peakDbfs = 1.5;
    summary.clippedSamples = 12;
    summary.format = SampleFormat::kF32;
    EXPECT_EQ(formatSummaryLine(summary),
              "0:10.0 of audio (0:20.0 rendered) in 1.00 s (20.0x real time), peak 1.50 dBFS, "
              "12 samples beyond full scale (kept in the float output)");

    // A silent render has no finite peak in dBFS and must still print.
    summary.peakDbfs = -INFINITY;
    EXPECT_NE(formatSummaryLine(summary).find("peak -inf dBFS"), std::string::npos);
}

}  // namespace
}  // namespace Orv
