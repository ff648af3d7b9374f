// The LV2 plugin's cost: the built-in song's events played through the
// plugin by a lilv host, as a host runs it live, at the engine's rate and
// at 48 000 Hz through the converter, in blocks of the given size.
// Counters: realtime_factor (seconds of audio per second of processor time
// on the one thread the host runs the plugin on) beside render_bench's
// tick loop on one thread. Instantiation (the sample bank) is left out.

#include <benchmark/benchmark.h>

#include <memory>

#include "plugin/lv2_host.h"
#include "plugin/song_messages.h"
#include "song/song_data.h"

namespace Orv {
namespace {

void BM_PluginBuiltInSong(benchmark::State& state) {
    const double rate = double(state.range(0));
    const auto blockFrames = uint32_t(state.range(1));
    const Song song = decodeSong(builtInSongStream());
    const std::vector<Testing::TimedMessage> messages = Testing::messagesOf(song);
    // The song's ticks and its tail, at the host's rate.
    const auto songFrames = uint64_t(samplesPerTick(song.tempo)) *
                            (messages.back().frame / samplesPerTick(song.tempo) + 1 + kTailTicks);
    const auto hostFrames = uint64_t(double(songFrames) * rate / kFramesPerSecond);
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<Testing::Lv2Host>(rate, blockFrames);
        host->tempoBpm = float(song.tempo);
        state.ResumeTiming();
        std::size_t next = 0;
        for (uint64_t start = 0; start < hostFrames; start += blockFrames) {
            const uint64_t end = start + blockFrames;
            while (next < messages.size() &&
                   uint64_t(double(messages[next].frame) * rate / kFramesPerSecond) < end) {
                const auto at = uint64_t(double(messages[next].frame) * rate / kFramesPerSecond);
                host->message(uint32_t(at - start), messages[next].bytes, messages[next].size);
                ++next;
            }
            host->run(blockFrames);
            benchmark::DoNotOptimize(host->left());
        }
        state.PauseTiming();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(double(hostFrames) / rate * double(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PluginBuiltInSong)
    ->Args({44100, 256})
    ->Args({44100, 64})
    ->Args({48000, 256})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace Orv
