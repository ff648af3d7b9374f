#pragma once

#include <cstddef>
#include <cstdint>

namespace Orv {

// Peak level and clipping of the samples that reach the output.
class LevelMeter {
public:
    void measure(const float* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const float x = samples[i];
            const float magnitude = x < 0.0f ? -x : x;
            peak = magnitude > peak ? magnitude : peak;  // NaN never wins
            // The 16-bit conversion clamps exactly these to full scale.
            clippedSamples += (x > 1.0f) | (x < -1.0f);
        }
    }

    // 20 log10(peak); minus infinity for silence.
    double peakDbfs() const;

    float peak = 0.0f;  // largest magnitude, 1.0 is full scale
    uint64_t clippedSamples = 0;
};

}  // namespace Orv
