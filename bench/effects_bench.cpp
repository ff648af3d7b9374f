// Cost of one sample through each effect: with argument 0 sample by sample
// through the Effect base (process), with argument 1 in blocks of a tick's
// 162 samples through processBlock, as a track calls it. Each iteration runs
// kBlockSamples samples; the "per_sample" counter is the time per sample.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include "effects/chorus.h"
#include "effects/delay.h"
#include "effects/filter.h"
#include "effects/gain.h"
#include "effects/reverb.h"

namespace {

constexpr int kBlockSamples = 4096;

// A bounded, non-silent input, so that the flushes do not zero the state.
std::array<float, kBlockSamples> makeInput() {
    // Each step is a linear congruential update that wraps modulo 2^32 in unsigned arithmetic,
    // from a fixed seed, so every run gets the same input. The top 24 bits (0 to 16777215) divided
    // by 2^23 give [0, 2), and subtracting 1 gives [-1, 1).
    std::array<float, kBlockSamples> input{};
    uint32_t state = 12345;
    for (float& sample : input) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return input;
}

constexpr uint32_t kTickSamples = 162;

template <typename Kind>
void runEffect(benchmark::State& state, Kind& effect) {
    // Static, so the input is built once and shared by every benchmark that instantiates this
    // template.
    static const std::array<float, kBlockSamples> input = makeInput();
    std::array<float, kBlockSamples> block{};
    // Binding the effect to an Orv::Effect reference makes argument 0 call process through the
    // base, while argument 1 calls processBlock on the concrete type.
    Orv::Effect& base = effect;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            // Summing the outputs keeps every process call live, so the compiler cannot drop them.
            float sum = 0.0f;
            for (float sample : input) {
                sum += base.process(sample);
            }
            benchmark::DoNotOptimize(sum);
        } else {
            // The copy restores the same input on each iteration, since processBlock overwrites
            // the block in place; without it, later iterations would process earlier outputs. The
            // copy is inside the timed loop.
            block = input;
            // 4096 samples make 25 full ticks of 162 (4050 samples), then a last call of 46
            // samples, which std::min yields.
            for (uint32_t first = 0; first < kBlockSamples; first += kTickSamples) {
                effect.processBlock(block.data() + first,
                                    std::min<uint32_t>(kTickSamples, kBlockSamples - first));
            }
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlockSamples);
    // kIsRate with kInvert turns samples per second into seconds per sample.
    state.counters["per_sample"] =
        benchmark::Counter(double(state.iterations()) * kBlockSamples,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Filter(benchmark::State& state) {
    Orv::Effects::Filter filter;
    filter.setParameter(Orv::Effects::Filter::kCutoffFraction, 0.125f);
    filter.setParameter(Orv::Effects::Filter::kResonance, 0.25f);
    filter.setParameter(Orv::Effects::Filter::kDrive, 0.25f);
    runEffect(state, filter);
}

// Four filters side by side through Filter::processBlocks, as a tick's
// filter-led tracks run, with the kernel of the argument (0 the widest, as
// the render runs; the last, plain doubles); per_sample is per sample of
// each filter.
void BM_FourFiltersSideBySide(benchmark::State& state) {
    // An index into the list of Filter's lane kernels, 0 being the first and widest.
    const int kernel = int(state.range(0));
    // DenseRange registers kernels 0 to 2, but a build or processor may offer fewer, so indexes
    // beyond laneKernels() are reported as skipped, not run.
    if (kernel >= Orv::Effects::Filter::laneKernels()) {
        state.SkipWithError("this processor has no such kernel");
        return;
    }
    static const std::array<float, kBlockSamples> input = makeInput();
    constexpr int kFilters = Orv::Effects::Filter::kMaxLanes;
    std::array<Orv::Effects::Filter, kFilters> filters;
    std::array<std::array<float, kBlockSamples>, kFilters> blocks{};
    Orv::Effects::Filter* lanes[kFilters];
    for (int c = 0; c < kFilters; ++c) {
        filters[size_t(c)].setParameter(Orv::Effects::Filter::kCutoffFraction,
                                        0.125f + 0.025f * float(c));
        filters[size_t(c)].setParameter(Orv::Effects::Filter::kResonance, 0.25f);
        lanes[c] = &filters[size_t(c)];
    }
    for (auto _ : state) {
        // Every filter's block is reset to the same input on each iteration, for the same reason
        // as in runEffect.
        for (auto& block : blocks) block = input;
        for (uint32_t first = 0; first < kBlockSamples; first += kTickSamples) {
            const uint32_t frames = std::min<uint32_t>(kTickSamples, kBlockSamples - first);
            float* samples[kFilters];
            // The pointers are rebuilt for each chunk, offset by first into each filter's own
            // block.
            for (int c = 0; c < kFilters; ++c) samples[c] = blocks[size_t(c)].data() + first;
            Orv::Effects::Filter::processBlocks(lanes, samples, kFilters, frames, kernel);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.counters["per_sample"] =
        benchmark::Counter(double(state.iterations()) * kBlockSamples,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Chorus(benchmark::State& state) {
    Orv::Effects::Chorus chorus;
    chorus.setParameter(Orv::Effects::Chorus::kWetWeight, 1.0f);
    chorus.setParameter(Orv::Effects::Chorus::kDepthMilliseconds, 1.0f);
    runEffect(state, chorus);
}

void BM_Reverb(benchmark::State& state) {
    auto reverb = std::make_unique<Orv::Effects::Reverb>();
    reverb->setParameter(Orv::Effects::Reverb::kDryLevel, 0.75f);
    reverb->setParameter(Orv::Effects::Reverb::kWetLevel, 0.75f);
    reverb->setParameter(Orv::Effects::Reverb::kDamping, 0.25f);
    reverb->setParameter(Orv::Effects::Reverb::kFeedback, 0.975f);
    runEffect(state, *reverb);
}

void BM_Gain(benchmark::State& state) {
    Orv::Effects::Gain gain;
    gain.setParameter(Orv::Effects::Gain::kFactor, 3.5f);
    runEffect(state, gain);
}

void BM_Delay(benchmark::State& state) {
    auto delay = std::make_unique<Orv::Effects::Delay>();
    delay->setParameter(Orv::Effects::Delay::kDelaySeconds, 0.529f);
    delay->setParameter(Orv::Effects::Delay::kEchoLoss, 0.7f);
    runEffect(state, *delay);
}

}  // namespace

BENCHMARK(BM_Filter)->ArgName("block")->Arg(0)->Arg(1);
BENCHMARK(BM_FourFiltersSideBySide)->ArgName("kernel")->DenseRange(0, 2);
BENCHMARK(BM_Chorus)->ArgName("block")->Arg(0)->Arg(1);
BENCHMARK(BM_Reverb)->ArgName("block")->Arg(0)->Arg(1);
BENCHMARK(BM_Gain)->ArgName("block")->Arg(0)->Arg(1);
BENCHMARK(BM_Delay)->ArgName("block")->Arg(0)->Arg(1);
