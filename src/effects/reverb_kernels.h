#pragma once

#include <cstdint>

#include "base/lanes.h"

namespace Orv::Effects {

// The reverb's steps, written once over the lane type: the sample-by-sample
// path runs them on doubles, the kernels below on as many lanes as the
// processor has.

// A feedback comb's low-pass state and weights, one comb a lane.
template <typename V>
struct CombLanes {
    V store;          // the low-pass state, float values
    V delayedWeight;  // weight of the delayed sample: feedback - damping, exact in double
    V storeWeight;    // weight of the state: damping
    V feedback;
};

// One comb step on the delayed sample (flushed): the low-pass of the loop,
// kept as the state. Returns what the comb writes back to its line, before
// its rounding to float: the input plus the filtered echo times the
// feedback.
template <typename V>
ORVALY_LANES_INLINE V combStep(CombLanes<V>& comb, const V& delayed, const V& input) {
    comb.store = Lanes::roundToFloat(comb.delayedWeight * delayed + comb.store * comb.storeWeight);
    return input + comb.store * comb.feedback;
}

// One allpass step on the delayed sample (flushed). Returns what the allpass
// writes back to its line, a float value; sample, the input, becomes the
// output before its rounding to float.
template <typename V>
ORVALY_LANES_INLINE V allpassStep(const V& delayed, V& sample, const V& coefficient) {
    const V stored = Lanes::roundToFloat(sample + delayed * coefficient);
    sample = delayed - coefficient * stored;
    return stored;
}

// The reverb's eight combs side by side, one comb a lane: independent
// chains, so one vector operation serves several.
inline constexpr int kCombLaneCount = 8;

// Runs frames steps of all eight combs on their lines in place. Comb c's
// delayed sample of frame f is lines[c][f], flushed as it is read, and its
// output replaces it there; input[f] is the reverb's input, and sums[f]
// receives the eight outputs added in comb order, from +0. combs holds the
// eight combs, their states carried on.
using CombLanesKernel = void (*)(float* const* lines, const float* input, float* sums,
                                 uint32_t frames, CombLanes<double>* combs);
const Lanes::KernelList<CombLanesKernel>& combLanesKernels();

// The allpass step over frames slots of its line in place, slots[f] the
// delayed sample of samples[f], which becomes the output. No frame reads
// what another writes, so consecutive frames run side by side, one a lane.
using AllpassRunKernel = void (*)(float* slots, float* samples, uint32_t frames,
                                  double coefficient);
const Lanes::KernelList<AllpassRunKernel>& allpassRunKernels();

}  // namespace Orv::Effects
