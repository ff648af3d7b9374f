#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "effects/delay_line.h"
#include "effects/effect.h"
#include "effects/reverb_kernels.h"

namespace Orv::Effects {

// Mono reverberator: eight parallel feedback combs, each with a one-pole
// low-pass in its feedback path, then four allpasses in series, mixed with
// the dry input and hard-clipped to -1..1.
class Reverb final : public Effect {
public:
    enum Parameter : uint32_t { kDryLevel, kWetLevel, kFeedback, kDamping, kParameterCount };
    // The parameters as a set-up names them, by index.
    static constexpr std::array<std::string_view, kParameterCount> kParameterNames = {
        "dry_level", "wet_level", "feedback", "damping"};

    Reverb();

    void onParametersChanged() override;
    float process(float input) override;
    void processBlock(float* samples, uint32_t frames) override;

    // Every line holds only zeros, every comb's low-pass state is zero and
    // every level is finite.
    bool isQuiet() const;
    // Quiet while isQuiet.
    std::optional<float> quietOutput(float zero) override;
    // Moves the write positions, and the signs of the combs' zero low-pass
    // states.
    void skipQuiet(uint32_t frames) override;
    // Eight combs and four allpasses: about four times a track's voices.
    uint32_t blockCost() const override { return 4; }

private:
    // Feedback comb with a low-pass in the loop. Returns the value it writes
    // (input plus filtered echo), not the delayed sample.
    class Comb {
    public:
        explicit Comb(int32_t lengthSamples) : line(lengthSamples) {}
        float process(float input);

        CombLanes<double> lane{};  // its state and weights, as one lane of the step
        DelayLine<false> line;
    };

    // Schroeder allpass with a fixed gain.
    class Allpass {
    public:
        Allpass(int32_t lengthSamples, float gain) : line(lengthSamples), coefficient(gain) {}
        float process(float input);
        // process over frames samples in place.
        void processRun(float* samples, uint32_t frames, AllpassRunKernel kernel);

        DelayLine<false> line;
        float coefficient;
    };

    // A block no longer than the shortest line: within it, every sample a
    // unit reads was written before the block began.
    static constexpr uint32_t kChunkFrames = 225;
    void processChunk(float* samples, uint32_t frames);

    // Declared in construction order: the allpasses are built first.
    std::array<Allpass, 4> allpasses_;
    std::array<Comb, kCombLaneCount> combs_;

    CombLanesKernel combKernel_;
    AllpassRunKernel allpassKernel_;
};

}  // namespace Orv::Effects
