#include "effects/delay.h"

#include <cmath>

namespace Orv::Effects {

namespace {

// Echo length in samples for a delay time in seconds, truncated toward zero.
// The line holds one second, so the length is kept within 0..44100: a
// negative or NaN time acts as 0 (every sample feeds the next one), a time
// above one second acts as one second. Times from 0 to 1 s are untouched.
// The comparisons come before the conversion, which would be undefined for
// a NaN or an out-of-range value.
uint32_t lengthSamples(float delaySeconds) {
    const double samples = double(delaySeconds) * double(Delay::kLineLengthSamples);
    if (!(samples >= 0.0)) {
        return 0;
    }
    if (samples >= double(Delay::kLineLengthSamples)) {
        return Delay::kLineLengthSamples;
    }
    return static_cast<uint32_t>(samples);
}

}  // namespace

Delay::Delay() : Effect(kParameterCount), line_(int32_t(kLineLengthSamples)) {
    setParameter(kDelaySeconds, 0.5f);
    setParameter(kEchoLoss, 0.33f);
}

void Delay::storeAndMoveOn(float output, uint32_t length) {
    line_.store(flushTiny(output));
    // A shortened delay sends an index at or beyond the new length back to
    // the start of the line.
    // A branch, taken once a pass through the line, rather than a
    // conditional move: the next sample's read then need not wait for it.
    uint32_t next = lineIndex() + 1;
    if (next >= length) [[unlikely]] {
        next = 0;
    }
    line_.moveTo(int32_t(next));
}

float Delay::process(float input) {
    const float delayed = line_.atIndex();
    const float output =
        static_cast<float>(double(input) + (1.0 - double(values[kEchoLoss])) * double(delayed));
    // The length is read afresh every sample.
    storeAndMoveOn(output, lengthSamples(values[kDelaySeconds]));
    return output;
}

void Delay::processBlock(float* samples, uint32_t frames) {
    const double echoGain = 1.0 - double(values[kEchoLoss]);
    const uint32_t length = lengthSamples(values[kDelaySeconds]);
    for (uint32_t n = 0; n < frames; ++n) {
        const float output =
            static_cast<float>(double(samples[n]) + echoGain * double(line_.atIndex()));
        storeAndMoveOn(output, length);
        samples[n] = output;
    }
}

bool Delay::isQuiet() const {
    return line_.holdsOnlyZeros() && std::isfinite(values[kEchoLoss]);
}

std::optional<float> Delay::quietOutput(float zero) {
    if (!isQuiet()) {
        return std::nullopt;
    }
    return static_cast<float>(double(zero) +
                              (1.0 - double(values[kEchoLoss])) * double(line_.atIndex()));
}

void Delay::skipQuiet(uint32_t frames) {
    if (frames == 0) {
        return;
    }
    // The first step may send an index at or beyond the length to 0; from
    // there the index cycles through 0..length-1.
    const uint32_t length = lengthSamples(values[kDelaySeconds]);
    uint32_t index = lineIndex() + 1;
    if (index >= length) {
        index = 0;
    }
    if (length > 0) {
        index = uint32_t((uint64_t(index) + frames - 1) % length);
    }
    line_.moveTo(int32_t(index));
}

}  // namespace Orv::Effects
