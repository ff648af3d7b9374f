#pragma once

#include <cstdint>
#include <memory>

#include "base/audio_format.h"
#include "effects/effect.h"

namespace Orv::Effects {

// One-tap feedback echo: the output is the input plus the output of
// delaySeconds before, scaled by 1 - echoLoss. The direct signal always
// passes at full level.
class Delay : public Effect {
public:
    enum : uint32_t { kDelaySeconds, kEchoLoss, kParameterCount };

    // One second of samples.
    static constexpr uint32_t kLineLengthSamples = kFramesPerSecond;

    Delay();

    float process(float input) override;

    uint32_t lineIndex() const { return lineIndex_; }

private:
    std::unique_ptr<float[]> line_;
    uint32_t lineIndex_ = 0;  // slot read and overwritten by the current sample
};

}  // namespace Orv::Effects
