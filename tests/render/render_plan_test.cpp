/*
 * Checks how a decoded song becomes a render plan: its length in ticks, the frames to write, the
 * ticks that must run, and the usage errors for bad ranges, sizes and lengths. Song lengths are
 * checked against the sequencer's own tick loop, so the planner and the engine have to agree.
 * Range cases use the built-in song, where a tick is 162 frames at 44100 frames per second. Size
 * and length cases build tempo-1 streams, where each tick is 27562 frames, so a few bytes ask for
 * hours of audio; planError turns each refusal into its message text.
 */
#include "render/render_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/track.h"
#include "engine/sequencer.h"
#include "song/song_data.h"
#include "support/render_request.h"
#include "support/stream_builder.h"

namespace Orv {
namespace {

using Testing::StreamBuilder;
using Testing::timeRange;

// Ticks the engine's tick loop really renders before it reports finished.
uint64_t ticksUntilFinished(const Song& song) {
    auto tracks = std::make_unique<TrackTable>();  // no instruments: events are consumed silently
    Sequencer sequencer(*tracks, song);
    // Counts one per renderTick call until finished() turns true, so the result is the number of
    // blocks the engine really produces, the figure songTickCount must match.
    uint64_t ticks = 0;
    while (!sequencer.finished()) {
        sequencer.renderTick();
        ++ticks;
    }
    return ticks;
}

TEST(RenderPlan, TheSongLengthIsTheLastTickPlus1025AsTheTickLoopRendersIt) {
    // Tempo 27562 gives one frame per tick, so even long songs render fast here.
    constexpr int32_t kFast = 27562;
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        uint64_t ticks;
    };
    // track(n) announces n events, so track(0) is an empty track; deltas add up, so 100 then 600
    // puts the latest event at tick 700, and the song is 700 + 1025 = 1725 ticks whatever track
    // holds it. Without events the loop still runs 1024 ticks.
    const Case cases[] = {
        {"no tracks", StreamBuilder(0, kFast).bytes, 1024},
        {"one empty track", StreamBuilder(1, kFast).track(0).bytes, 1024},
        {"one event at tick 0", StreamBuilder(1, kFast).track(1).noteOff(0, 60).bytes, 1025},
        {"latest event on another track",
         StreamBuilder(3, kFast)
             .track(2)
             .noteOn(100, 60, 90)
             .noteOff(600, 60)
             .track(0)
             .track(1)
             .noteOff(300, 60)
             .bytes,
         700 + 1025},
        {"an event beyond the 16 tracks keeps the loop going",
         [] {
             // 21 tracks where only the last holds an event, so the length must count tracks past
             // the first 16.
             StreamBuilder b(21, kFast);
             for (int t = 0; t < 20; ++t) b.track(0);
             return b.track(1).noteOff(2000, 60).bytes;
         }(),
         2000 + 1025},
        {"the longest delta, twice",
         StreamBuilder(1, kFast).track(2).noteOff(65535, 1).noteOff(65535, 1).bytes, 131070 + 1025},
    };
    for (const Case& c : cases) {
        const Song song = decodeSong(c.stream);
        // Both the planner's count and the engine's loop must give the same number for every case.
        EXPECT_EQ(songTickCount(song), c.ticks) << c.what;
        EXPECT_EQ(ticksUntilFinished(song), c.ticks) << c.what;
    }
}

TEST(RenderPlan, TheBuiltInSongIs42089TicksOf162Frames) {
    const RenderPlan plan = planRender(decodeSong(builtInSongStream()), RenderRequest{});
    EXPECT_EQ(plan.samplesPerTick, 162u);
    EXPECT_EQ(plan.songTicks, 42089u);
    // 42089 × 162 = 6818418 frames, which at 44100 frames per second is 154.613 s, the 2:34.613
    // that the error messages print.
    EXPECT_EQ(plan.songFrames, 6818418u);
    EXPECT_EQ(plan.firstFrame, 0u);
    EXPECT_EQ(plan.endFrame, 6818418u);
    EXPECT_EQ(plan.renderTicks(), 42089u);
}

// The request with its length limit raised (or lowered) to `maxLength`.
RenderRequest limited(RenderRequest request, const char* maxLength) {
    // value() expects the text to parse; the tests only pass valid times.
    request.maxLengthFrames = parseTimeFrames(maxLength).value();
    return request;
}

TEST(RenderPlan, ARangeCutsTheOutputButRenderingStartsAtTheSongsStart) {
    const Song song = decodeSong(builtInSongStream());
    struct Case {
        const char* from;
        const char* to;
        uint64_t firstFrame;
        uint64_t endFrame;
        uint64_t renderTicks;
    };
    // firstFrame is the start × 44100 and endFrame the end × 44100 rounded down, so 0.001 s gives
    // 44; renderTicks is endFrame / 162 rounded up, because every tick from the song's start up to
    // the one holding endFrame must run.
    const Case cases[] = {
        {"10", "20", 441000, 882000, 5445},                 // 882000 / 162 = 5444.4
        {"1:00", nullptr, 2646000, 6818418, 42089},         // to the end
        {nullptr, "0.001", 0, 44, 1},                       // 44.1 frames
        {"2:34.612", "2:34.613", 6818389, 6818418, 42089},  // to the song's last frame
    };
    for (const Case& c : cases) {
        const RenderPlan plan = planRender(song, timeRange(c.from, c.to));
        const std::string row =
            std::string(c.from ? c.from : "start") + " to " + (c.to ? c.to : "end");
        EXPECT_EQ(plan.firstFrame, c.firstFrame) << row;
        EXPECT_EQ(plan.endFrame, c.endFrame) << row;
        EXPECT_EQ(plan.renderTicks(), c.renderTicks) << row;
    }
}

std::string planError(const Song& song, const RenderRequest& request) {
    try {
        // Only RenderUsageError is caught; any other exception leaves the test.
        planRender(song, request);
    } catch (const RenderUsageError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(RenderPlan, ARangeOutsideTheSongOrTooLongForAWavFileIsAUsageError) {
    const Song song = decodeSong(builtInSongStream());
    // 2:34.613 is the song's length to the millisecond, so a start there leaves nothing to write.
    EXPECT_EQ(planError(song, timeRange("2:34.613", nullptr)),
              "--from 2:34.613 is at or past the end of the song (2:34.613)");
    EXPECT_EQ(planError(song, timeRange("3:00", "4:00")),
              "--from 3:00 is at or past the end of the song (2:34.613)");
    EXPECT_EQ(planError(song, timeRange(nullptr, "2:35")),
              "--to 2:35 is past the end of the song (2:34.613)");
    EXPECT_EQ(planError(song, timeRange(nullptr, "2:34.614")),
              "--to 2:34.614 is past the end of the song (2:34.613)");
    EXPECT_EQ(planError(song, timeRange("2:34.612", nullptr)), "(accepted)");
    // Without --from the start is 0, so an end at 0 gives an empty range.
    EXPECT_EQ(planError(song, timeRange(nullptr, "0")),
              "--from 0 (the song's start) is not before --to 0");

    // Tempo 1 makes a tick 27562 frames: one longest delta gives 66560 ticks,
    // 11.6 hours, beyond the 4 GiB of one WAV file in either format. The
    // length limit is raised past it here, so that the size limit shows.
    const Song longSong = decodeSong(StreamBuilder(1, 1).track(1).noteOff(65535, 60).bytes);
    // rfind at position 0 is a prefix test: 65535 + 1025 = 66560 ticks of 27562 frames is
    // 1,834,526,720 frames, 41598 s, so the message starts with 693 minutes.
    EXPECT_EQ(planError(longSong, limited(timeRange(nullptr, nullptr), "800:00"))
                  .rfind("the output would last 693:", 0),
              0u)
        << planError(longSong, limited(timeRange(nullptr, nullptr), "800:00"));
    // s16 holds 1,073,741,814 frames (6:45:47), f32 half as many.
    const auto F32 = SampleFormat::kF32;
    // Only the written frames count against the size: 1:00 to 405:47 writes 404:47 and fits s16,
    // 1:00 to 406:48 writes 405:48 and does not. f32 frames take 8 bytes rather than 4, so 202:53
    // of output fits and 404:47 does not.
    EXPECT_EQ(planError(longSong, limited(timeRange("1:00", "405:47"), "800:00")), "(accepted)");
    EXPECT_NE(planError(longSong, limited(timeRange("1:00", "406:48"), "800:00")), "(accepted)");
    EXPECT_NE(planError(longSong, limited(timeRange("1:00", "405:47", F32), "800:00")),
              "(accepted)");
    EXPECT_EQ(planError(longSong, limited(timeRange("1:00", "203:53", F32), "800:00")),
              "(accepted)");
}

TEST(RenderPlan, RenderingPastTheLengthLimitIsRefusedUnlessTheLimitIsRaised) {
    // 16 bytes that ask for 6 h 45 min of audio: tempo 1, one event at tick 37932.
    const Song tinyFileLongSong = decodeSong(StreamBuilder(1, 1).track(1).noteOff(37932, 57).bytes);
    const Song builtIn = decodeSong(builtInSongStream());
    struct Case {
        const Song& song;
        const char* from;
        const char* to;
        const char* maxLength;  // nullptr: the default hour
        const char* refusal;    // nullptr: accepted
    };
    const Case cases[] = {
        {tinyFileLongSong, nullptr, nullptr, nullptr,
         "the song lasts 405:47.683, longer than the 60:00.000 that orvaly-render renders; raise "
         "the limit with "
         "--max-length, or end the output earlier with --to"},
        // A late start still renders everything before it.
        {tinyFileLongSong, "300:00", "300:10", nullptr,
         "--to 300:10 is past the 60:00.000 that orvaly-render renders; raise the limit with "
         "--max-length"},
        {tinyFileLongSong, nullptr, "60:00", nullptr, nullptr},
        {tinyFileLongSong, "300:00", "300:10", "300:10", nullptr},
        {tinyFileLongSong, nullptr, nullptr, "405:48", nullptr},
        {builtIn, nullptr, nullptr, nullptr, nullptr},
        {builtIn, nullptr, nullptr, "2:00",
         "the song lasts 2:34.613, longer than the 2:00.000 that orvaly-render renders; raise the "
         "limit with "
         "--max-length, or end the output earlier with --to"},
        {builtIn, nullptr, "2:00", "2:00", nullptr},
    };
    for (const Case& c : cases) {
        // Without maxLength the request keeps its default limit of one hour.
        const RenderRequest request =
            c.maxLength ? limited(timeRange(c.from, c.to), c.maxLength) : timeRange(c.from, c.to);
        // The limit is checked against the range's end, not its length: 300:00 to 300:10 is
        // refused under the default hour but accepted with the limit set to 300:10.
        EXPECT_EQ(planError(c.song, request), c.refusal ? c.refusal : "(accepted)")
            << (c.from ? c.from : "start") << " to " << (c.to ? c.to : "end") << ", limit "
            << (c.maxLength ? c.maxLength : "default");
    }
}

}  // namespace
}  // namespace Orv
