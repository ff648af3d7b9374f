// The whole built-in song through the tick loop, as orvaly and orvaly-render
// render it, with the tracks on one thread and on a pool of threads.
// Counters: frames_per_second (stereo frames rendered per second of wall-
// clock time) and realtime_factor (seconds of audio per second of wall-clock
// time). The set-up of the tracks is left out of the timing; the sample bank
// is built once.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/sequencer.h"
#include "engine/track_pool.h"
#include "io/wav_writer.h"
#include "render/level_meter.h"
#include "render/render_plan.h"
#include "render/side_by_side.h"
#include "render/song_renderer.h"
#include "samples/embedded_samples.h"
#include "samples/sample_bank.h"
#include "song/song_data.h"
#include "song/song_setup.h"

namespace Orv {
namespace {

const SampleBank& bank() {
    static const std::unique_ptr<SampleBank> built = [] {
        auto made = std::make_unique<SampleBank>();
        loadEmbeddedSamples(*made);
        return made;
    }();
    return *built;
}

void setCounters(benchmark::State& state, uint64_t framesPerIteration) {
    const double frames = double(framesPerIteration) * double(state.iterations());
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["realtime_factor"] =
        benchmark::Counter(frames / kFramesPerSecond, benchmark::Counter::kIsRate);
}

// The engine alone: every tick of the song, no output, on the given number
// of threads (1: the tracks one after the other, as the player renders).
void BM_RenderBuiltInSong(benchmark::State& state) {
    const Song song = decodeSong(builtInSongStream());
    TrackPool pool(unsigned(state.range(0)));
    uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto tracks = std::make_unique<TrackTable>();
        setUpSong(*tracks, bank());
        Sequencer sequencer(*tracks, song, &pool);
        state.ResumeTiming();
        frames = 0;
        while (!sequencer.finished()) {
            const auto block = sequencer.renderTick();
            frames += block.size() / 2;
            benchmark::DoNotOptimize(block.data());
        }
    }
    setCounters(state, frames);
}
BENCHMARK(BM_RenderBuiltInSong)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(int64_t(defaultRenderThreads()))
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->UseRealTime();

// A batch of songs as orvaly-render --jobs N renders it: eight renders of
// the song's first 30 s, each with its own tracks on one thread, N at a
// time. Counters: songs_per_second and realtime_factor (seconds of audio
// per second of wall-clock time, over the batch). Two jobs on two cores
// should give close to twice one.
void BM_RenderBatch(benchmark::State& state) {
    constexpr size_t kSongs = 8;
    const Song song = decodeSong(builtInSongStream());
    RenderRequest request;
    request.toFrame = 30 * uint64_t(kFramesPerSecond);
    const RenderPlan plan = planRender(song, request);
    for (auto _ : state) {
        runSideBySide(kSongs, unsigned(state.range(0)), [&](size_t) {
            auto tracks = std::make_unique<TrackTable>();
            setUpSong(*tracks, bank());
            TrackPool pool(1);
            Sequencer sequencer(*tracks, song, &pool);
            LevelMeter meter;
            measurePlannedRange(sequencer, plan, meter);
            benchmark::DoNotOptimize(meter.peak);
        });
    }
    const double songs = double(kSongs) * double(state.iterations());
    state.counters["songs_per_second"] = benchmark::Counter(songs, benchmark::Counter::kIsRate);
    setCounters(state, kSongs * plan.outputFrames());
}
BENCHMARK(BM_RenderBatch)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->UseRealTime();

// One round of the pool with a trivial job per thread: what handing a run of
// ticks to the threads and waiting for them costs, beside the work itself.
void BM_TrackPoolRound(benchmark::State& state) {
    struct Touch : PoolWork {
        void runJob(uint32_t job) override { benchmark::DoNotOptimize(job); }
    };
    TrackPool pool(unsigned(state.range(0)));
    std::vector<uint32_t> order(pool.threadCount());
    for (uint32_t j = 0; j < order.size(); ++j) {
        order[j] = j;
    }
    Touch work;
    for (auto _ : state) {
        pool.run(work, order);
    }
}
BENCHMARK(BM_TrackPoolRound)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(int64_t(defaultRenderThreads()))
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// orvaly-render's whole path with its default threads: the tick loop, the
// level meter and the WAV writer (0: 16-bit, 1: float) into a temporary file.
void BM_RenderBuiltInSongToWav(benchmark::State& state) {
    const Song song = decodeSong(builtInSongStream());
    RenderRequest request;
    request.format = state.range(0) == 0 ? SampleFormat::kS16 : SampleFormat::kF32;
    const RenderPlan plan = planRender(song, request);
    TrackPool pool(defaultRenderThreads());
    for (auto _ : state) {
        state.PauseTiming();
        auto tracks = std::make_unique<TrackTable>();
        setUpSong(*tracks, bank());
        Sequencer sequencer(*tracks, song, &pool);
        std::FILE* file = std::tmpfile();
        WavWriter writer(file, "temporary file", request.format);
        writer.writeHeader(plan.outputDataBytes(request.format));
        LevelMeter meter;
        state.ResumeTiming();
        renderPlannedRange(sequencer, plan, writer, meter, nullptr);
        writer.finish();
        state.PauseTiming();
        std::fclose(file);
        state.ResumeTiming();
    }
    setCounters(state, plan.outputFrames());
}
BENCHMARK(BM_RenderBuiltInSongToWav)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
}  // namespace Orv
