#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "effects/effect.h"
#include "effects/reverb_kernels.h"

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
    // process over frames samples in place.
    void processBlock(float* samples, uint32_t frames);

    // Every line reads as zeros, every comb's low-pass state is zero and
    // every level is finite.
    bool isQuiet() const;
    // For a quiet reverb, the zero a zero input gives, the same at every
    // frame; else nullopt.
    std::optional<float> quietOutput(float zero) const;
    // Moves the write positions, and the signs of the combs' zero low-pass
    // states, as frames of silence would.
    void skipQuiet(uint32_t frames);

private:
    // A delay line that flushes each slot just before it is read, and counts
    // how many of its latest writes flush to zero: once that covers the whole
    // line, every read gives 0.
    class Line {
    public:
        explicit Line(int32_t lengthSamples);

        // The slot the current sample reads, flushed.
        float read() const { return samples_[index_]; }
        // Overwrites the slot read, moves on and flushes the next slot.
        void write(float value);

        // For block work in place: the slot the current sample reads, and
        // how many slots follow it up to the line's end, itself included.
        float* current() { return samples_.get() + index_; }
        uint32_t slotsToEnd() const { return uint32_t(length_ - index_); }
        // After frames slots from current() were read (flushing each as it
        // was read) and overwritten: moves on and flushes the next slot.
        void wrote(uint32_t frames);
        // Notes which of the latest frames writes flush to zero.
        void noteLatestWrites(uint32_t frames);
        void skip(uint32_t frames);
        bool readsZeros() const { return zeroWrites_ >= length_; }
        int32_t length() const { return length_; }

    private:
        void noteWrite(float value);
        void moveOn(uint32_t frames);

        int32_t length_;
        int32_t index_ = 0;   // slot read and overwritten by the current sample
        int32_t zeroWrites_;  // latest writes that flush to 0, at most length_
        std::unique_ptr<float[]> samples_;
    };

    // Feedback comb with a low-pass in the loop. Returns the value it writes
    // (input plus filtered echo), not the delayed sample.
    class Comb {
    public:
        explicit Comb(int32_t lengthSamples) : line(lengthSamples) {}
        float process(float input);

        CombLanes<double> lane{};  // its state and weights, as one lane of the step
        Line line;
    };

    // Schroeder allpass with a fixed gain.
    class Allpass {
    public:
        Allpass(int32_t lengthSamples, float gain) : line(lengthSamples), coefficient(gain) {}
        float process(float input);
        // process over frames samples in place.
        void processRun(float* samples, uint32_t frames, AllpassRunKernel kernel);

        Line line;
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
