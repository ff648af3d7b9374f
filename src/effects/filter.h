#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "effects/effect.h"

namespace Orv::Effects {

// A filter's state and coefficients, one filter a lane (filter.cpp).
template <typename V>
struct SvfLanes;

// Resonant two-pole state-variable filter with a cubic saturation term in the
// band-pass integrator. Each sample runs the filter step twice on the same
// input and averages the two passes, which keeps the step stable up to a
// cutoff of a quarter of the output rate. The result is a weighted mix of the
// low-pass, band-pass, high-pass, notch and peak outputs.
class Filter final : public Effect {
public:
    enum Parameter : uint32_t {
        kLowWeight,
        kBandWeight,
        kHighWeight,
        kNotchWeight,
        kPeakWeight,
        kCutoffFraction,  // of 22050 Hz; 0.5 and above give the highest cutoff
        kResonance,       // 0 to 1
        kDrive,           // the cubic term's coefficient is 0.1 x this
        kParameterCount
    };
    // The parameters as a set-up names them, by index.
    static constexpr std::array<std::string_view, kParameterCount> kParameterNames = {
        "low_weight",   "band_weight",     "high_weight", "notch_weight",
        "peak_weight",  "cutoff_fraction", "resonance",   "drive"};

    Filter();

    void onParametersChanged() override;
    float process(float input) override;
    void processBlock(float* samples, uint32_t frames) override;
    // processBlock of count (1 to kMaxLanes) filters, each over its own
    // samples, side by side as vector lanes: with the same bits, at about
    // the cost of one, as a filter's step is one long chain of operations.
    // kernel chooses among the laneKernels() ways this processor has,
    // widest (0, the default) to plain code (the last), for tests.
    static constexpr int kMaxLanes = 8;
    static void processBlocks(Filter* const* filters, float* const* samples, int count,
                              uint32_t frames, int kernel = 0);
    static int laneKernels();

    // All five outputs are zero and every coefficient and weight is finite.
    bool isQuiet() const;
    // Quiet while isQuiet, for a zero of either sign: the flush brings the
    // state back to +0 after each frame.
    std::optional<float> quietOutput(float zero) override;
    // The flush leaves every output at +0.
    void skipQuiet(uint32_t frames) override;
    // Up to kMaxLanes filters at about the cost of one (processBlocks).
    int maxSideBySide() const override { return kMaxLanes; }
    void processSideBySide(Effect* const* effects, float* const* samples, int count,
                           uint32_t frames) override;

    float drive() const { return drive_; }
    float frequencyCoefficient() const { return frequencyCoefficient_; }
    float damping() const { return damping_; }

private:
    // This filter's state and coefficients as one lane of the step.
    SvfLanes<double> lane() const;
    // Takes back the state a lane carried on.
    void keep(const SvfLanes<double>& lane);

    float low_ = 0.0f;   // carried from sample to sample
    float band_ = 0.0f;  // carried from sample to sample
    float high_ = 0.0f;
    float notch_ = 0.0f;
    float peak_ = 0.0f;
    float drive_ = 0.0f;
    float frequencyCoefficient_ = 0.0f;
    float damping_ = 0.0f;
};

}  // namespace Orv::Effects
