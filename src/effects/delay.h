#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/audio_format.h"
#include "effects/delay_line.h"
#include "effects/effect.h"

namespace Orv::Effects {

// One-tap feedback echo: the output is the input plus the output of
// delaySeconds before, scaled by 1 - echoLoss. The direct signal always
// passes at full level.
class Delay final : public Effect {
public:
    enum Parameter : uint32_t { kDelaySeconds, kEchoLoss, kParameterCount };
    // The parameters as a set-up names them, by index.
    static constexpr std::array<std::string_view, kParameterCount> kParameterNames = {
        "delay_seconds", "echo_loss"};

    // One second of samples.
    static constexpr uint32_t kLineLengthSamples = kFramesPerSecond;

    Delay();

    float process(float input) override;
    void processBlock(float* samples, uint32_t frames) override;

    // The line holds only zeros and the echo gain is finite.
    bool isQuiet() const;
    // Quiet while isQuiet: the line goes on holding +0, as stored values
    // are flushed.
    std::optional<float> quietOutput(float zero) override;
    // Moves the write position.
    void skipQuiet(uint32_t frames) override;

    uint32_t lineIndex() const { return uint32_t(line_.index()); }

private:
    // Stores the current sample's output, flushed, and moves on to the next
    // slot within the echo's length in samples.
    void storeAndMoveOn(float output, uint32_t lengthSamples);

    // Its index is the slot read and overwritten by the current sample; the
    // slots at and beyond the echo's length keep what they held.
    DelayLine<false> line_;  // stores flushed values: never a -0
};

}  // namespace Orv::Effects
