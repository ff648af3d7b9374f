// The LV2 plugin's cost: the built-in song's events played through the
// plugin by a lilv host, as a host runs it live.
//
// BM_PluginBuiltInSong: the whole song at the engine's rate and at 48 000
// and 96 000 Hz through the converter, in blocks of the given size.
// Counters: realtime_factor (seconds of audio per second of processor time
// on the one thread the host runs the plugin on, beside render_bench's tick
// loop on one thread) and cpu_ms_per_audio_s, the thread's processor time
// in milliseconds per second of audio.
// Instantiation (the sample bank) is left out.
//
// BM_PluginBlocks: how evenly the work falls on the blocks, the figure a
// host's DSP meter shows. Twenty seconds of the song from tick 9600 (where
// every part but the saw bass plays) at a given tempo of the tempo control,
// in blocks of the given size; each block's run timed in the thread's
// processor time, from the first block after the latency's silence. Every
// run does the same work in the same block, so each block counts with its
// least time over five runs: what the block costs, without the moments the
// machine spends elsewhere (interrupts, caches emptied by other programs).
// Counters in microseconds: block_mean_us, block_p99_us, block_worst_us,
// worst_per_mean (the worst block against the mean), and raw_worst_us, the
// longest any block took in any run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "plugin/lv2_host.h"
#include "plugin/song_messages.h"
#include "song/song_data.h"

namespace Orv {
namespace {

// A message's frame at the host's rate.
uint64_t hostFrame(const Testing::TimedMessage& message, double rate) {
    return uint64_t(double(message.frame) * rate / kFramesPerSecond);
}

// Hands the host the messages from `next` on whose host frame falls in the
// block from `start` to `end`; returns the first one left for later.
std::size_t sendMessages(Testing::Lv2Host& host, const std::vector<Testing::TimedMessage>& messages,
                         std::size_t next, uint64_t start, uint64_t end, double rate) {
    while (next < messages.size() && hostFrame(messages[next], rate) < end) {
        host.message(uint32_t(hostFrame(messages[next], rate) - start), messages[next].bytes,
                     messages[next].size);
        ++next;
    }
    return next;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_PluginBuiltInSong(benchmark::State& state) {
    const double rate = double(state.range(0));
    const auto blockFrames = uint32_t(state.range(1));
    const Song song = decodeSong(builtInSongStream());
    const std::vector<Testing::TimedMessage> messages = Testing::messagesOf(song);
    // The song's ticks and its tail, at the host's rate.
    const auto songFrames = uint64_t(samplesPerTick(song.tempo)) *
                            (messages.back().frame / samplesPerTick(song.tempo) + 1 + kTailTicks);
    const auto hostFrames = uint64_t(double(songFrames) * rate / kFramesPerSecond);
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<Testing::Lv2Host>(rate, blockFrames);
        host->tempoBpm = float(song.tempo);
        state.ResumeTiming();
        const double before = threadSeconds();
        std::size_t next = 0;
        for (uint64_t start = 0; start < hostFrames; start += blockFrames) {
            const uint64_t end = start + blockFrames;
            next = sendMessages(*host, messages, next, start, end, rate);
            host->run(blockFrames);
            benchmark::DoNotOptimize(host->left());
        }
        cpuSeconds += threadSeconds() - before;
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    const double audioSeconds = double(hostFrames) / rate * double(state.iterations());
    state.counters["realtime_factor"] =
        benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_audio_s"] = cpuSeconds * 1000.0 / audioSeconds;
}
BENCHMARK(BM_PluginBuiltInSong)
    ->ArgNames({"rate", "frames"})
    ->Args({44100, 256})
    ->Args({48000, 256})
    ->Args({96000, 256})
    ->Args({44100, 64})
    ->Args({48000, 64})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_PluginBlocks(benchmark::State& state) {
    const double rate = double(state.range(0));
    const auto blockFrames = uint32_t(state.range(1));
    const auto tempo = uint32_t(state.range(2));
    const bool live = state.range(3) != 0;  // live timing: ticks of 28 frames
    // The song from tick 9600 at the tempo: earlier events left out (a
    // note-off without its note-on does nothing).
    constexpr uint32_t kFirstTick = 9600;
    Song song = decodeSong(builtInSongStream());
    song.tempo = tempo;
    for (std::vector<NoteEvent>& events : song.tracks) {
        std::erase_if(events, [](const NoteEvent& event) { return event.tick < kFirstTick; });
        for (NoteEvent& event : events) {
            event.tick -= kFirstTick;
        }
    }
    const std::vector<Testing::TimedMessage> messages = Testing::messagesOf(song);
    const auto hostFrames = uint64_t(20.0 * rate);
    // Per block after the latency: its least time over the runs, since
    // every run does the same work in the same block, and the most.
    std::vector<double> least;
    std::vector<double> most;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<Testing::Lv2Host>(rate, blockFrames);
        host->tempoBpm = float(tempo);
        if (live) {
            host->timing = 1.0f;
            host->reactivate();
        }
        host->run(0);
        const auto latency = uint64_t(host->latencyFrames);
        state.ResumeTiming();
        std::size_t next = 0;
        std::size_t block = 0;
        for (uint64_t start = 0; start < hostFrames; start += blockFrames) {
            const uint64_t end = start + blockFrames;
            next = sendMessages(*host, messages, next, start, end, rate);
            const double before = threadSeconds();
            host->run(blockFrames);
            const double seconds = threadSeconds() - before;
            benchmark::DoNotOptimize(host->left());
            if (start < latency) {
                continue;
            }
            if (block == least.size()) {
                least.push_back(seconds);
                most.push_back(seconds);
            } else {
                least[block] = std::min(least[block], seconds);
                most[block] = std::max(most[block], seconds);
            }
            ++block;
        }
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    double sum = 0.0;
    for (double seconds : least) {
        sum += seconds;
    }
    const double mean = sum / double(least.size());
    const double rawWorst = *std::max_element(most.begin(), most.end());
    std::sort(least.begin(), least.end());
    const double p99 = least[least.size() * 99 / 100];
    const double worst = least.back();
    state.counters["block_mean_us"] = mean * 1e6;
    state.counters["block_p99_us"] = p99 * 1e6;
    state.counters["block_worst_us"] = worst * 1e6;
    state.counters["worst_per_mean"] = worst / mean;
    state.counters["raw_worst_us"] = rawWorst * 1e6;
}
BENCHMARK(BM_PluginBlocks)
    ->ArgNames({"rate", "frames", "tempo", "live"})
    ->ArgsProduct({{44100}, {32, 64, 256}, {20, 120, 400}, {0}})
    ->Args({48000, 64, 20, 0})
    ->Args({48000, 64, 120, 0})
    ->ArgsProduct({{44100}, {32, 64, 256}, {120}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace Orv
