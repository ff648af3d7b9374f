#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/audio_format.h"
#include "effects/effect.h"

namespace Orv::Effects {

// One-tap feedback echo: the output is the input plus the output of
// delaySeconds before, scaled by 1 - echoLoss. The direct signal always
// passes at full level.
class Delay : public Effect {
public:
    enum Parameter : uint32_t { kDelaySeconds, kEchoLoss, kParameterCount };

    // One second of samples.
    static constexpr uint32_t kLineLengthSamples = kFramesPerSecond;

    Delay();

    float process(float input) override;
    // process over frames samples in place.
    void processBlock(float* samples, uint32_t frames);

    // The line holds only zeros and the echo gain is finite.
    bool isQuiet() const;
    // For a quiet delay, the zero a zero input gives, the same at every
    // frame (the line goes on holding +0, as stored values are flushed);
    // else nullopt.
    std::optional<float> quietOutput(float zero) const;
    // Moves the write position as frames of silence would.
    void skipQuiet(uint32_t frames);

    uint32_t lineIndex() const { return lineIndex_; }

private:
    // Stores a sample, flushed, and keeps the count of non-zero slots.
    void store(float value);

    std::unique_ptr<float[]> line_;
    uint32_t lineIndex_ = 0;     // slot read and overwritten by the current sample
    uint32_t nonZeroSlots_ = 0;  // slots of the whole line holding a non-zero value
};

}  // namespace Orv::Effects
