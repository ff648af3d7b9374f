#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/audio_format.h"
#include "effects/delay_line.h"
#include "effects/effect.h"

namespace Orv::Effects {

// Three-voice chorus: one short delay line read at three taps, each tap's
// position swung by its own sine oscillator at half, once and twice the base
// rate. The mean of the taps is mixed with the input by a dry and a wet
// weight and normalised by their sum.
class Chorus final : public Effect {
public:
    enum Parameter : uint32_t {
        kLineMilliseconds,
        kDepthMilliseconds,
        kRateHz,
        kDryWeight,
        kWetWeight,
        kParameterCount
    };
    // The parameters as a set-up names them, by index.
    static constexpr std::array<std::string_view, kParameterCount> kParameterNames = {
        "line_ms", "depth_ms", "rate_hz", "dry_weight", "wet_weight"};

    // The longest line.
    static constexpr uint32_t kLineCapacityMilliseconds = 30;
    static constexpr int32_t kLineCapacitySamples =
        int32_t(kFramesPerSecond * kLineCapacityMilliseconds / 1000);
    static_assert(kFramesPerSecond * kLineCapacityMilliseconds % 1000 == 0,
                  "a whole number of samples");
    static constexpr int kTapCount = 3;

    Chorus();

    void onParametersChanged() override;
    float process(float input) override;
    void processBlock(float* samples, uint32_t frames) override;

    // The line holds only zeros and the weights are finite.
    bool isQuiet() const;
    // Quiet while isQuiet, with no -0 in the line and a +0 input (its taps
    // then read +0 wherever they swing). Otherwise nullopt: a -0 stored or
    // read back would make the output's sign depend on where the taps are.
    std::optional<float> quietOutput(float zero) override;
    // Moves the write position and the oscillators.
    void skipQuiet(uint32_t frames) override;
    // The oscillators back to their first phases.
    void restartTime() override;

    int32_t lineLength() const { return lineLength_; }
    float depth() const { return depth_; }
    const std::array<float, kTapCount>& phases() const { return phases_; }

private:
    // A tap's offset into the line, in whole samples behind the write.
    int32_t tapOffset(int k);
    // The taps of the current sample, read before its write.
    std::array<float, kTapCount> readTaps();
    void advancePhases();
    // The normalised mix of the taps' mean and the input.
    float mix(const std::array<float, kTapCount>& taps, float input) const;

    // Its index is the slot the current input is written to.
    DelayLine<true> line_;
    int32_t lineLength_ = 1;                     // slots in use, 1..kLineCapacitySamples
    float depth_ = 0.0f;                         // swing of each tap in whole samples
    std::array<float, kTapCount> tapOffsets_{};  // 1/4, 1/2 and 3/4 of lineLength, samples
    static constexpr std::array<float, kTapCount> kFirstPhases = {-0.5f, 0.0f, 0.5f};
    std::array<float, kTapCount> phases_ = kFirstPhases;  // one sine cycle per -1..1
    std::array<float, kTapCount> rates_{};                // Hz
    // A tap's offset as last worked out, with the phase it was worked out
    // at and its position's distance to the nearest whole number of samples
    // (negative: unknown).
    struct KnownOffset {
        float phase = 0.0f;
        int32_t offset = 0;
        double wholeDistance = -1.0;
    };
    std::array<KnownOffset, kTapCount> knownOffsets_{};
};

}  // namespace Orv::Effects
