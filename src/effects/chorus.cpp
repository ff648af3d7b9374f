#include "effects/chorus.h"

#include <algorithm>
#include <cmath>

#include "base/audio_format.h"

namespace Orv::Effects {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kSamplesPerMillisecond = static_cast<float>(double(kFramesPerSecond) / 1000.0);
static_assert(kSamplesPerMillisecond == 44.1f);
// A phase runs from -1 to 1 per cycle, so it advances by rate / 22050 per
// sample at 44100 samples per second.
constexpr double kPhaseStepsPerCycle = double(kFramesPerSecond) / 2.0;

// Milliseconds to a whole number of samples, truncated toward zero. A NaN
// gives 0 and the result is held within +-limit; the checks come before the
// conversion, which would be undefined for a NaN or an out-of-range value.
int32_t truncatedSamples(float milliseconds, int32_t limit) {
    const double samples = double(kSamplesPerMillisecond) * double(milliseconds);
    if (samples >= double(limit)) {
        return limit;
    }
    if (samples <= -double(limit)) {
        return -limit;
    }
    return samples == samples ? static_cast<int32_t>(samples) : 0;
}

}  // namespace

Chorus::Chorus() : Effect(kParameterCount), line_(kLineCapacitySamples) {
    setParameter(kLineMilliseconds, 15.0f);
    setParameter(kDepthMilliseconds, 0.75f);
    setParameter(kRateHz, 2.25f);
    setParameter(kDryWeight, 1.0f);
    setParameter(kWetWeight, 0.55f);
    onParametersChanged();
}

void Chorus::onParametersChanged() {
    // Every index stays inside the line whatever the parameters: the length
    // is held to 1..kLineCapacitySamples slots (a NaN, zero or negative time
    // gives 1), and the swing to a quarter of the length either way, so that
    // the slowest tap (centred at a quarter) never reaches before the
    // written slot and the fastest (at three quarters) never passes the
    // line's end. Lengths from 1 to 30 ms with a depth of at most a quarter
    // of the line are untouched.
    lineLength_ = truncatedSamples(values[kLineMilliseconds], kLineCapacitySamples);
    if (lineLength_ < 1) {
        lineLength_ = 1;
    }
    depth_ = static_cast<float>(truncatedSamples(values[kDepthMilliseconds], lineLength_ / 4));

    const double length = lineLength_;
    tapOffsets_ = {static_cast<float>(length * 0.25), static_cast<float>(length * 0.5),
                   static_cast<float>(length * 0.75)};

    const double rateHz = values[kRateHz];
    rates_ = {static_cast<float>(0.5 * rateHz), values[kRateHz],
              static_cast<float>(rateHz + rateHz)};
    knownOffsets_ = {};
}

int32_t Chorus::tapOffset(int k) {
    // The offset is the whole part of the position, which moves with the
    // sine: by at most pi times the phase's change since the offset was
    // worked out, plus the roundings of the angle (relative to its size) and
    // of the sine. While that bound, times the depth, stays short of the
    // distance from the position to the nearest whole number, the offset
    // cannot have changed and the sine is not needed: about one frame in
    // ten calls sin at the usual rates and depths. Every test is false for
    // a non-finite phase, which takes the full step.
    KnownOffset& known = knownOffsets_[k];
    const float phase = phases_[k];
    const double sineMove = std::fabs(double(phase) - double(known.phase)) * 4.0 +
                            (std::fabs(double(phase)) + std::fabs(double(known.phase))) * 1e-6 +
                            1e-6;
    if (std::fabs(double(depth_)) * sineMove + 1e-9 < known.wholeDistance) {
        return known.offset;
    }
    const float angle = static_cast<float>(double(phase) * double(kPi));
    const float sine = static_cast<float>(std::sin(double(angle)));
    // With the depth held to a quarter of the line the position lies in
    // 0..lineLength. Only a non-finite phase (from a non-finite rate) gives
    // a NaN, which reads at offset 0.
    const double position = double(sine) * double(depth_) + double(tapOffsets_[k]);
    const int32_t offset = position == position ? static_cast<int32_t>(position) : 0;
    known.phase = phase;
    known.offset = offset;
    // Truncation is the floor for a position of at least 0; below, or for
    // a NaN, the offset is worked out again next time.
    const double whole = std::floor(position);
    known.wholeDistance =
        position >= 0.0 ? std::min(position - whole, whole + 1.0 - position) : -1.0;
    return offset;
}

std::array<float, Chorus::kTapCount> Chorus::readTaps() {
    std::array<float, kTapCount> taps;
    for (int k = 0; k < kTapCount; ++k) {
        // A negative index would be wrapped into the line.
        int32_t index = (tapOffset(k) + line_.index()) % lineLength_;
        if (index < 0) {
            index += lineLength_;
        }
        taps[k] = line_.at(index);
    }
    return taps;
}

void Chorus::restartTime() {
    phases_ = kFirstPhases;
    knownOffsets_ = {};  // worked out from the phases, as at construction
}

void Chorus::advancePhases() {
    for (int k = 0; k < kTapCount; ++k) {
        float phase =
            static_cast<float>(double(phases_[k]) + double(rates_[k]) / kPhaseStepsPerCycle);
        if (phase >= 1.0f) {
            phase = static_cast<float>(double(phase) - 2.0);
        }
        phases_[k] = phase;
    }
}

float Chorus::process(float input) {
    const std::array<float, kTapCount> taps = readTaps();
    // Taps are read before the write, so a tap on the written slot returns
    // the oldest sample. After a shortened length the old index is still
    // inside the line and wraps by the new length below.
    line_.store(input);
    line_.moveTo((line_.index() + 1) % lineLength_);
    advancePhases();
    return mix(taps, input);
}

void Chorus::processBlock(float* samples, uint32_t frames) {
    for (uint32_t n = 0; n < frames; ++n) {
        samples[n] = Chorus::process(samples[n]);
    }
}

bool Chorus::isQuiet() const {
    return line_.holdsOnlyZeros() && std::isfinite(values[kDryWeight]) &&
           std::isfinite(values[kWetWeight]);
}

std::optional<float> Chorus::quietOutput(float zero) {
    if (!isQuiet() || line_.holdsNegativeZero() || std::signbit(zero)) {
        return std::nullopt;
    }
    return mix({0.0f, 0.0f, 0.0f}, zero);
}

void Chorus::skipQuiet(uint32_t frames) {
    line_.moveTo(int32_t((int64_t(line_.index()) + frames) % lineLength_));
    for (uint32_t n = 0; n < frames; ++n) {
        advancePhases();
    }
}

float Chorus::mix(const std::array<float, kTapCount>& taps, float input) const {
    const double wet = ((double(taps[1]) + double(taps[0])) + double(taps[2])) / 3.0;
    const double dryWeight = values[kDryWeight];
    const double wetWeight = values[kWetWeight];
    const double weightSum = dryWeight + wetWeight;
    // Weights that cancel leave nothing to normalise by: the chorus is silent.
    if (weightSum == 0.0) {
        return 0.0f;
    }
    return static_cast<float>((wet * wetWeight + dryWeight * double(input)) / weightSum);
}

}  // namespace Orv::Effects
