#include "effects/filter.h"

#include <algorithm>
#include <cmath>

#include "base/audio_format.h"
#include "base/lanes.h"

namespace Orv::Effects {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDriveScale = 0.1f;
constexpr double kOutputRateHz = double(kFramesPerSecond);
constexpr double kNyquistHz = kOutputRateHz / 2.0;  // 22 050, exact
// The step runs twice per sample, so a ratio of a quarter of the output rate
// is the highest at which it stays stable.
constexpr double kMaxCutoffRatio = 0.25;
constexpr double kMaxDamping = 2.0;

}  // namespace

// The values of the step, each a lane of V: one filter a lane. The state is
// carried from sample to sample and holds float values.
template <typename V>
struct SvfLanes {
    V low, band, high, notch, peak;
    V f, damping, drive;
    V lowWeight, bandWeight, highWeight, notchWeight, peakWeight;
};

namespace {

using Lanes::roundToFloat;

// The double-sampled, stable state-variable filter after Andrew Simper's
// published design (musicdsp.org), on Hal Chamberlin's digital one.
//
// One pass of the step; returns the weighted mix of the five outputs.
template <typename V>
ORVALY_LANES_INLINE V svfPass(SvfLanes<V>& s, const V& input) {
    s.notch = roundToFloat(input - s.damping * s.band);
    s.low = roundToFloat(s.low + s.f * s.band);
    s.high = roundToFloat(s.notch - s.low);
    const V band = s.band;
    s.band = roundToFloat((band + s.f * s.high) - s.drive * band * band * band);
    s.peak = roundToFloat(s.low - s.high);
    return s.low * s.lowWeight + s.highWeight * s.high + s.band * s.bandWeight +
           s.notchWeight * s.notch + s.peak * s.peakWeight;
}

// One sample: two passes on the same input, averaged. Returns the output,
// which the caller rounds to float as it stores it.
template <typename V>
ORVALY_LANES_INLINE V svfSample(SvfLanes<V>& s, const V& input) {
    const V half = Lanes::broadcast<V>(0.5);
    const V firstHalf = roundToFloat(half * svfPass(s, input));
    const V output = firstHalf + half * svfPass(s, input);
    // Only the carried state is flushed; the output keeps its value.
    s.notch = Lanes::flushTiny(s.notch);
    s.low = Lanes::flushTiny(s.low);
    s.high = Lanes::flushTiny(s.high);
    s.band = Lanes::flushTiny(s.band);
    s.peak = Lanes::flushTiny(s.peak);
    return output;
}

// Filter::processBlocks: several filters' blocks at once, one filter per
// lane. A filter's step is a long chain of dependent operations, so one
// filter leaves the processor mostly waiting; the chains of different
// tracks' filters are independent and run side by side at about the cost
// of one. Lanes beyond the filters given run a silent filter on a scratch
// block of zeros.
constexpr int kLanes = Filter::kMaxLanes;

template <typename V>
struct SvfLanesRun {
    ORVALY_LANES_INLINE static void run(SvfLanes<double>* filters, float* const* samples,
                                        int count, uint32_t frames) {
        constexpr int kWidth = Lanes::kWidth<V>;
        constexpr int kGroups = kLanes / kWidth;
        // Only the groups that hold a filter run; the processor overlaps
        // their independent chains.
        const int groupCount = (count + kWidth - 1) / kWidth;
        SvfLanes<V> groups[kGroups];
        Lanes::joinLanes(filters, groups);
        for (uint32_t n = 0; n < frames; ++n) {
            for (int g = 0; g < groupCount; ++g) {
                float* const* blocks = samples + g * kWidth;
                const V output = svfSample(groups[g], Lanes::gatherFloats<V>(blocks, n));
                Lanes::scatterFloats(blocks, n, output);
            }
        }
        Lanes::splitLanes(groups, filters);
    }
};

using SvfLanesKernel = void (*)(SvfLanes<double>* filters, float* const* samples, int count,
                                uint32_t frames);

// Decided once: the processor does not change while the program runs.
const Lanes::KernelList<SvfLanesKernel>& svfKernels() {
    using List = Lanes::KernelList<SvfLanesKernel>;
    static const auto list = List::of<SvfLanesRun>(List::Order::kPairsFirst);
    return list;
}

}  // namespace

Filter::Filter() : Effect(kParameterCount) {
    setParameter(kLowWeight, 1.0f);
    setParameter(kHighWeight, 0.0f);
    setParameter(kBandWeight, 0.0f);
    setParameter(kNotchWeight, 0.0f);
    setParameter(kPeakWeight, 0.0f);
    setParameter(kCutoffFraction, 0.05f);
    setParameter(kResonance, 0.3f);
    setParameter(kDrive, 0.1f);
}

void Filter::onParametersChanged() {
    drive_ = static_cast<float>(double(values[kDrive]) * double(kDriveScale));

    const float cutoffHz = static_cast<float>(double(values[kCutoffFraction]) * kNyquistHz);
    double ratio = double(cutoffHz) / kOutputRateHz;
    if (ratio > kMaxCutoffRatio) {
        ratio = kMaxCutoffRatio;
    }
    const float angle = static_cast<float>(ratio * double(kPi));
    const float sine = static_cast<float>(std::sin(double(angle)));
    frequencyCoefficient_ = static_cast<float>(2.0 * double(sine));

    // Highest damping at which the step stays stable for this coefficient.
    // A coefficient of 0 divides to +infinity, which the bound of 2 catches.
    const double f = frequencyCoefficient_;
    double limit = 2.0 / f - f * 0.5;
    if (limit > kMaxDamping) {
        limit = kMaxDamping;
    }
    // A negative resonance has no real fourth root: the NaN candidate loses
    // the comparison and the limit is taken.
    const float root = static_cast<float>(std::pow(double(values[kResonance]), 0.25));
    const double candidate = (1.0 - double(root)) * 2.0;
    damping_ = static_cast<float>(limit > candidate ? candidate : limit);
}

SvfLanes<double> Filter::lane() const {
    return {low_,
            band_,
            high_,
            notch_,
            peak_,
            frequencyCoefficient_,
            damping_,
            drive_,
            values[kLowWeight],
            values[kBandWeight],
            values[kHighWeight],
            values[kNotchWeight],
            values[kPeakWeight]};
}

void Filter::keep(const SvfLanes<double>& lane) {
    low_ = static_cast<float>(lane.low);  // float values already
    band_ = static_cast<float>(lane.band);
    high_ = static_cast<float>(lane.high);
    notch_ = static_cast<float>(lane.notch);
    peak_ = static_cast<float>(lane.peak);
}

float Filter::process(float input) {
    float sample = input;
    Filter::processBlock(&sample, 1);
    return sample;
}

void Filter::processBlock(float* samples, uint32_t frames) {
    SvfLanes<double> svf = lane();
    for (uint32_t n = 0; n < frames; ++n) {
        Lanes::storeFloats(samples + n, svfSample(svf, double(samples[n])));
    }
    keep(svf);
}

bool Filter::isQuiet() const {
    const bool stateZero =
        low_ == 0.0f && band_ == 0.0f && high_ == 0.0f && notch_ == 0.0f && peak_ == 0.0f;
    bool finite =
        std::isfinite(frequencyCoefficient_) && std::isfinite(damping_) && std::isfinite(drive_);
    for (uint32_t i = kLowWeight; i <= kPeakWeight; ++i) {
        finite = finite && std::isfinite(values[i]);
    }
    return stateZero && finite;
}

std::optional<float> Filter::quietOutput(float zero) {
    if (!isQuiet()) {
        return std::nullopt;
    }
    // The sign of the zero follows from the signs of the weights, the
    // damping and the input: the step itself works it out, on the state
    // restored afterwards.
    const float low = low_;
    const float band = band_;
    const float high = high_;
    const float notch = notch_;
    const float peak = peak_;
    const float output = Filter::process(zero);
    low_ = low;
    band_ = band;
    high_ = high;
    notch_ = notch;
    peak_ = peak;
    return output;
}

void Filter::skipQuiet(uint32_t frames) {
    if (frames > 0) {
        low_ = band_ = high_ = notch_ = peak_ = 0.0f;
    }
}

int Filter::laneKernels() {
    return svfKernels().count();
}

void Filter::processSideBySide(Effect* const* effects, float* const* samples, int count,
                               uint32_t frames) {
    // The track hands only filters here, as effects[0] is one.
    Filter* filters[kMaxLanes];
    for (int c = 0; c < count; ++c) {
        filters[c] = static_cast<Filter*>(effects[c]);
    }
    processBlocks(filters, samples, count, frames);
}

void Filter::processBlocks(Filter* const* filters, float* const* samples, int count,
                           uint32_t frames, int kernelIndex) {
    if (count == 1 && kernelIndex == 0) {
        filters[0]->processBlock(samples[0], frames);
        return;
    }
    const SvfLanesKernel kernel = svfKernels()[kernelIndex];
    // Unused lanes run a silent filter on a scratch block, in steps of at
    // most its length.
    constexpr uint32_t kScratchFrames = 256;
    float scratch[kScratchFrames] = {};
    SvfLanes<double> lanes[kLanes] = {};
    for (int c = 0; c < count; ++c) {
        lanes[c] = filters[c]->lane();
    }
    for (uint32_t done = 0; done < frames;) {
        const uint32_t run =
            count < kLanes ? std::min(frames - done, kScratchFrames) : frames - done;
        float* blocks[kLanes];
        for (int c = 0; c < kLanes; ++c) {
            blocks[c] = c < count ? samples[c] + done : scratch;
        }
        kernel(lanes, blocks, count, run);
        done += run;
    }
    for (int c = 0; c < count; ++c) {
        filters[c]->keep(lanes[c]);
    }
}

}  // namespace Orv::Effects
