#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "effects/effect.h"

namespace Orv::Effects {

// Mono reverberator: eight parallel feedback combs, each with a one-pole
// low-pass in its feedback path, then four allpasses in series, mixed with
// the dry input and hard-clipped to -1..1.
class Reverb : public Effect {
public:
    enum Parameter : uint32_t { kDryLevel, kWetLevel, kFeedback, kDamping, kParameterCount };

    Reverb();

    void onParametersChanged() override;
    float process(float input) override;

private:
    // Feedback comb with a low-pass in the loop. Returns the value it writes
    // (input plus filtered echo), not the delayed sample.
    class Comb {
    public:
        explicit Comb(int32_t lengthSamples);
        float process(float input);

        float feedback = 0.0f;
        float damping = 0.0f;  // weight of the low-pass state in the loop

    private:
        int32_t lineLength_;
        int32_t lineIndex_ = 0;
        float store_ = 0.0f;  // low-pass state
        std::unique_ptr<float[]> line_;
    };

    // Schroeder allpass with a fixed gain.
    class Allpass {
    public:
        Allpass(int32_t lengthSamples, float coefficient);
        float process(float input);

    private:
        int32_t lineIndex_ = 0;
        int32_t lineLength_;
        float coefficient_;
        std::unique_ptr<float[]> line_;
    };

    // Declared in construction order: the allpasses are built first.
    std::array<Allpass, 4> allpasses_;
    std::array<Comb, 8> combs_;
};

}  // namespace Orv::Effects
