// Counts every heap allocation in this test program, to prove that the
// render loop of orvaly-render, with its WAV writer, meter and progress
// display, allocates nothing once started: its memory does not grow with the
// song's length.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "engine/track_pool.h"
#include "io/wav_writer.h"
#include "render/progress_display.h"
#include "render/song_renderer.h"
#include "support/built_in_song.h"
#include "support/counting_new.h"
#include "support/render_request.h"

namespace Orv {
namespace {

void expectRenderAllocatesNothing(unsigned threads, float gain) {
    Testing::BuiltInSong builtIn;
    const Song& song = builtIn.song;
    const RenderPlan plan = planRender(song, Testing::timeRange("10", "1:10"));
    TrackPool pool(threads);
    Sequencer sequencer(*builtIn.tracks, song, &pool);

    std::FILE* out = std::tmpfile();
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(terminal, nullptr);
    WavWriter writer(out, "temporary file", SampleFormat::kS16);
    ASSERT_TRUE(writer.writeHeader(
        plan.outputDataBytes(SampleFormat::kS16)));  // the stream takes its buffer here
    ProgressDisplay progress(terminal, plan.endFrame);
    progress.renderedFrames(0);  // and here
    LevelMeter meter;

    const long before = Testing::allocationCount.load();
    renderPlannedRange(sequencer, plan, writer, meter, &progress, gain);
    EXPECT_EQ(Testing::allocationCount.load() - before, 0) << threads << " threads, gain " << gain;

    EXPECT_TRUE(writer.finish());
    std::fclose(out);
    std::fclose(terminal);
}

TEST(RenderLoop, RenderingToAWavStreamAllocatesNothing) {
    // On one thread, and with the tracks on three threads of a pool, whose
    // threads and buffers are all made beforehand; and at a gain (--gain,
    // --normalize), scaled through a buffer of the sink's own.
    for (const unsigned threads : {1u, 3u}) {
        expectRenderAllocatesNothing(threads, 1.0f);
    }
    expectRenderAllocatesNothing(1, 0.5f);
}

}  // namespace
}  // namespace Orv
