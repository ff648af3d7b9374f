/*
 * Holds the vector kernels for the reverb's block path and the lists they are picked from. The
 * comb kernel packs the eight comb states into groups of lane vectors, steps every group once a
 * frame on the lines in place, then unpacks the carried states; the allpass kernel steps whole
 * vectors of consecutive frames and finishes the rest on doubles. Each list is built on its first
 * call and then shared.
 */
#include "effects/reverb_kernels.h"

namespace Orv::Effects {

namespace {

template <typename V>
struct CombLanesRun {
    ORVALY_LANES_INLINE static void run(float* const* lines, const float* input, float* sums,
                                        uint32_t frames, CombLanes<double>* combs) {
        constexpr int kWidth = Lanes::kWidth<V>;
        // Groups of combs the vectors hold: at width 4, two groups of four combs.
        constexpr int kGroups = kCombLaneCount / kWidth;
        CombLanes<V> groups[kGroups];
        Lanes::joinLanes(combs, groups);
        for (uint32_t f = 0; f < frames; ++f) {
            const V x = Lanes::broadcast<V>(double(input[f]));
            alignas(32) float outputs[kCombLaneCount];
            for (int g = 0; g < kGroups; ++g) {
                // Lane k of group g reads comb g*kWidth+k's line at slot f.
                const V delayed = Lanes::flushTiny(Lanes::gatherFloats<V>(lines + g * kWidth, f));
                Lanes::storeFloats(outputs + g * kWidth, combStep(groups[g], delayed, x));
            }
            float sum = 0.0f;
            for (int c = 0; c < kCombLaneCount; ++c) {
                // Written back only after every group has read this frame, into the very slot just
                // read.
                lines[c][f] = outputs[c];
                sum += outputs[c];  // a float sum of two floats is their double sum rounded
            }
            sums[f] = sum;
        }
        // Carries the advanced states back, so the next run or the sample path continues from
        // them.
        Lanes::splitLanes(groups, combs);
    }
};

// The allpass step on frames first to end, kWidth<V> at a time.
template <typename V>
ORVALY_LANES_INLINE void allpassFrames(float* slots, float* samples, uint32_t first, uint32_t end,
                                       double coefficient) {
    const V weight = Lanes::broadcast<V>(coefficient);
    for (uint32_t f = first; f < end; f += Lanes::kWidth<V>) {
        V sample = Lanes::loadFloats<V>(samples + f);
        const V delayed = Lanes::flushTiny(Lanes::loadFloats<V>(slots + f));
        Lanes::storeFloats(slots + f, allpassStep(delayed, sample, weight));
        Lanes::storeFloats(samples + f, sample);
    }
}

template <typename V>
struct AllpassRun {
    ORVALY_LANES_INLINE static void run(float* slots, float* samples, uint32_t frames,
                                        double coefficient) {
        // The frames short of a whole vector, one at a time.
        const uint32_t whole = frames - frames % uint32_t(Lanes::kWidth<V>);
        // At width 4 and 10 frames, frames 0 to 7 go as two vectors and frames 8 and 9 through the
        // double path.
        allpassFrames<V>(slots, samples, 0, whole, coefficient);
        allpassFrames<double>(slots, samples, whole, frames, coefficient);
    }
};

}  // namespace

// Decided once: the processor does not change while the program runs.
const Lanes::KernelList<CombLanesKernel>& combLanesKernels() {
    static const auto list = Lanes::KernelList<CombLanesKernel>::of<CombLanesRun>();
    return list;
}

const Lanes::KernelList<AllpassRunKernel>& allpassRunKernels() {
    static const auto list = Lanes::KernelList<AllpassRunKernel>::of<AllpassRun>();
    return list;
}

}  // namespace Orv::Effects
