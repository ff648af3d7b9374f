// Cost of one sample through each effect, called through the Effect base as
// a track calls it. Each iteration runs a block of kBlockSamples; the
// "per_sample" counter is the time per sample.
#include <array>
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
    std::array<float, kBlockSamples> input{};
    uint32_t state = 12345;
    for (float& sample : input) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return input;
}

void runEffect(benchmark::State& state, Orv::Effect& effect) {
    static const std::array<float, kBlockSamples> input = makeInput();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float sample : input) {
            sum += effect.process(sample);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlockSamples);
    state.counters["per_sample"] = benchmark::Counter(
        double(state.iterations()) * kBlockSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Filter(benchmark::State& state) {
    Orv::Effects::Filter filter;
    filter.setParameter(Orv::Effects::Filter::kCutoffFraction, 0.125f);
    filter.setParameter(Orv::Effects::Filter::kResonance, 0.25f);
    filter.setParameter(Orv::Effects::Filter::kDrive, 0.25f);
    runEffect(state, filter);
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

BENCHMARK(BM_Filter);
BENCHMARK(BM_Chorus);
BENCHMARK(BM_Reverb);
BENCHMARK(BM_Gain);
BENCHMARK(BM_Delay);
