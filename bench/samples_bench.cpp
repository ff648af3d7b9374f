// Start-up cost of the sample bank (basic waves and pad) and the per-frame
// cost of one sampler voice.

#include <benchmark/benchmark.h>

#include <vector>

#include "instruments/sampler.h"
#include "samples/fft.h"
#include "samples/pad_generator.h"
#include "samples/random.h"
#include "samples/sample_bank.h"

namespace Orv {
namespace {

void BM_SampleBankConstruction(benchmark::State& state) {
    // The whole bank is built and destroyed inside the timed loop, so both are measured.
    for (auto _ : state) {
        SampleBank bank;
        benchmark::DoNotOptimize(bank.head.get());
    }
}
BENCHMARK(BM_SampleBankConstruction)->Unit(benchmark::kMillisecond);

void BM_PadWave(benchmark::State& state) {
    for (auto _ : state) {
        // Random is constructed inside the loop, so its construction is timed along with the wave.
        Random random;
        auto wave = generatePadWave(35.0f, random);
        benchmark::DoNotOptimize(wave.get());
    }
}
BENCHMARK(BM_PadWave)->Unit(benchmark::kMillisecond);

void BM_PadMagnitudes(benchmark::State& state) {
    // The amplitudes and the spacing are computed once, outside the timing, so only the magnitude
    // build is measured.
    const auto amplitudes = padHarmonicAmplitudes();
    const double hzPerHarmonic = padBandwidth(35.0f).hzPerHarmonic;
    std::vector<float> magnitudes(kPadBinCount);
    for (auto _ : state) {
        // The magnitudes are zeroed on each iteration, so every iteration starts from the same
        // empty bins.
        std::fill(magnitudes.begin(), magnitudes.end(), 0.0f);
        // The loop starts at 1, so entry 0 of the harmonic table is never added.
        for (uint32_t h = 1; h < kPadHarmonicTableSize; ++h) {
            addPadHarmonic(magnitudes.data(), padHarmonic(h, amplitudes[h], hzPerHarmonic));
        }
        benchmark::DoNotOptimize(magnitudes.data());
    }
}
BENCHMARK(BM_PadMagnitudes)->Unit(benchmark::kMillisecond);

void BM_Fft(benchmark::State& state) {
    std::vector<float> inRe(kFftLength, 0.0f);
    const std::vector<float> inIm(kFftLength, 0.0f);
    std::vector<float> outRe(kFftLength);
    std::vector<float> outIm(kFftLength);
    // A single 1 in slot 1 of the real input, with an all-zero imaginary input, gives a fixed,
    // non-trivial input.
    inRe[1] = 1.0f;
    for (auto _ : state) {
        fft(inRe.data(), inIm.data(), outRe.data(), outIm.data());
        benchmark::DoNotOptimize(outRe.data());
    }
}
BENCHMARK(BM_Fft)->Unit(benchmark::kMillisecond);

// One looped voice sounding on the pad at 440 Hz, envelope in sustain.
void BM_SamplerVoiceSample(benchmark::State& state) {
    SampleBank bank;
    Instruments::Sampler voice(bank.findSample(kPadSampleId), true);
    voice.noteOn(69, 1.0f);
    // Setting the current frequency to the target before timing makes rendering start at the
    // note's frequency rather than moving toward it.
    voice.currentFrequency = voice.targetFrequency;
    constexpr int kFramesPerIteration = 1024;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kFramesPerIteration; ++i) {
            sum += voice.renderSample();
        }
        benchmark::DoNotOptimize(sum);
    }
    // Items here are rendered frames, 1024 per iteration.
    state.SetItemsProcessed(state.iterations() * kFramesPerIteration);
}
BENCHMARK(BM_SamplerVoiceSample);

}  // namespace
}  // namespace Orv
