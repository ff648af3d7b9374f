// Counts every heap allocation in this test program, to prove that the
// render loop of orvaly-render, with its WAV writer, meter and progress
// display, allocates nothing once started: its memory does not grow with the
// song's length.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "render/progress_display.h"
#include "render/song_renderer.h"
#include "support/built_in_song.h"
#include "support/counting_new.h"
#include "support/render_request.h"

namespace Orv {
namespace {

TEST(RenderLoop, RenderingToAWavStreamAllocatesNothing) {
    Testing::BuiltInSong builtIn;
    const Song& song = builtIn.song;
    const RenderPlan plan = planRender(song, Testing::timeRange("10", "1:10"));
    Sequencer sequencer(*builtIn.tracks, song);

    std::FILE* out = std::tmpfile();
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(terminal, nullptr);
    WavWriter writer(out, "temporary file", WavSampleFormat::kS16);
    ASSERT_TRUE(writer.writeHeader(plan.outputDataBytes(WavSampleFormat::kS16)));  // the stream takes its buffer here
    ProgressDisplay progress(terminal, plan.endFrame);
    progress.renderedFrames(0);  // and here
    LevelMeter meter;

    const long before = Testing::allocationCount.load();
    renderPlannedRange(sequencer, plan, writer, meter, &progress);
    EXPECT_EQ(Testing::allocationCount.load() - before, 0);

    EXPECT_TRUE(writer.finish());
    std::fclose(out);
    std::fclose(terminal);
}

}  // namespace
}  // namespace Orv
