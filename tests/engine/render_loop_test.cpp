#include "engine/render_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/stream_builder.h"

namespace Orv {
namespace {

using Testing::StreamBuilder;

// Keeps what the loop hands it: the frames of each write, when playback was
// asked for, and each progress report; refuses more after acceptedWrites.
class RecordingSink : public BlockSink {
public:
    void write(std::span<const float> samples) override {
        ASSERT_EQ(samples.size() % 2, 0u) << "whole frames only";
        writtenFrames.push_back(samples.size() / 2);
    }
    void startPlayback() override { startedAfterWrites.push_back(writtenFrames.size()); }
    void rendered(uint64_t frames) override { reports.push_back(frames); }
    bool accepting() const override { return writtenFrames.size() < acceptedWrites; }

    std::vector<uint64_t> writtenFrames;
    std::vector<size_t> startedAfterWrites;
    std::vector<uint64_t> reports;
    size_t acceptedWrites = SIZE_MAX;
};

// A song without events: 1024 ticks of 162 frames at tempo 170, silent.
struct EmptySong {
    std::unique_ptr<TrackTable> tracks = std::make_unique<TrackTable>();
    Song song = decodeSong(StreamBuilder(0, 170).bytes);
    Sequencer sequencer{*tracks, song};
};

TEST(RenderLoop, WholeSongIsOneBlockPerTickAndPlaybackIsAskedForAfterTickFour) {
    EmptySong empty;
    RecordingSink sink;
    EXPECT_EQ(renderSong(empty.sequencer, sink), 1024u * 162u);
    EXPECT_TRUE(empty.sequencer.finished());
    EXPECT_EQ(sink.writtenFrames, std::vector<uint64_t>(1024, 162u));
    EXPECT_EQ(sink.startedAfterWrites, std::vector<size_t>{5});
    ASSERT_EQ(sink.reports.size(), 1024u);
    for (size_t t = 0; t < sink.reports.size(); ++t) {
        ASSERT_EQ(sink.reports[t], (t + 1) * 162) << "after tick " << t;
    }
}

TEST(RenderLoop, ARangeIsCutAtFramesAndRenderingStopsAtItsEnd) {
    struct Case {
        uint64_t firstFrame;
        uint64_t endFrame;
        std::vector<uint64_t> writtenFrames;  // per write, in order
        uint64_t renderedFrames;
    };
    const Case cases[] = {
        {0, 162, {162}, 162},       // the first tick exactly
        {100, 200, {62, 38}, 324},  // across a tick boundary
        {170, 171, {1}, 324},       // one frame inside the second tick
        {0, 1, {1}, 162},
        {1024 * 162 - 1,
         UINT64_MAX,
         {1},
         1024 * 162},  // the song's last frame; the end is the song's
    };
    for (const Case& c : cases) {
        EmptySong empty;
        RecordingSink sink;
        EXPECT_EQ(renderSong(empty.sequencer, sink, {c.firstFrame, c.endFrame}), c.renderedFrames)
            << c.firstFrame;
        EXPECT_EQ(sink.writtenFrames, c.writtenFrames) << c.firstFrame;
        EXPECT_EQ(sink.reports.back(), std::min(c.endFrame, c.renderedFrames)) << c.firstFrame;
    }
}

TEST(RenderLoop, ASinkThatStopsAcceptingEndsTheLoop) {
    EmptySong empty;
    RecordingSink sink;
    sink.acceptedWrites = 3;
    EXPECT_EQ(renderSong(empty.sequencer, sink), 3u * 162u);
    EXPECT_EQ(sink.writtenFrames.size(), 3u);
    EXPECT_FALSE(empty.sequencer.finished());
}

}  // namespace
}  // namespace Orv
