#include "effects/delay.h"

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

Delay::Delay() : Effect(kParameterCount, Kind::kDelay), line_(new float[kLineLengthSamples]()) {
    setParameter(kDelaySeconds, 0.5f);
    setParameter(kEchoLoss, 0.33f);
}

float Delay::process(float input) {
    const float delayed = line_[lineIndex_];
    const float output =
        static_cast<float>(double(input) + (1.0 - double(values[kEchoLoss])) * double(delayed));
    line_[lineIndex_] = flushTiny(output);

    // The length is read afresh every sample; a shortened delay sends an
    // index at or beyond the new length back to the start of the line.
    ++lineIndex_;
    if (lineIndex_ >= lengthSamples(values[kDelaySeconds])) {
        lineIndex_ = 0;
    }
    return output;
}

void Delay::processBlock(float* samples, uint32_t frames) {
    const double echoGain = 1.0 - double(values[kEchoLoss]);
    const uint32_t length = lengthSamples(values[kDelaySeconds]);
    for (uint32_t n = 0; n < frames; ++n) {
        const float output = static_cast<float>(double(samples[n]) + echoGain * double(line_[lineIndex_]));
        line_[lineIndex_] = flushTiny(output);
        ++lineIndex_;
        if (lineIndex_ >= length) {
            lineIndex_ = 0;
        }
        samples[n] = output;
    }
}

}  // namespace Orv::Effects
