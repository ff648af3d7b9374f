#pragma once

#include <cstdint>

namespace Orv::Effects {

// The reverb's eight combs side by side: lane c is comb c. The combs are
// independent chains, so one vector operation serves all eight; each lane
// performs exactly the scalar comb's operations (IEEE add, multiply and
// conversion give the same bits in a vector lane), never a fused one.
inline constexpr int kCombLaneCount = 8;

struct CombLanes {
    // Per lane, as doubles: the low-pass state (a float value), the weight
    // of the delayed sample (feedback - damping), the weight of the state
    // (damping) and the feedback.
    alignas(64) double store[kCombLaneCount];
    alignas(64) double delayedWeight[kCombLaneCount];
    alignas(64) double storeWeight[kCombLaneCount];
    alignas(64) double feedback[kCombLaneCount];
};

// Runs frames steps of all eight combs on their lines in place. Comb c's
// delayed sample of frame f is lines[c][f], flushed as it is read (values
// below 0.00001 read as 0), and its output replaces it there. With input[f]
// the reverb's input, per lane and frame:
//   s = float(delayedWeight * delayed + store * storeWeight); store = s;
//   output = float(input + s * feedback);
// and sums[f] receives the eight outputs added in lane order, from +0.
using CombLanesKernel = void (*)(float* const* lines, const float* input, float* sums,
                                 uint32_t frames, CombLanes& lanes);

// The allpass step over frames slots of its line in place: per frame, with
// d the slot flushed, stored = float(sample + d * coefficient), sample =
// float(d - coefficient * stored), and stored replaces the slot. No frame
// reads what another writes, so the frames run side by side.
using AllpassRunKernel = void (*)(float* slots, float* samples, uint32_t frames,
                                  double coefficient);
// AVX2 where the processor has it, else the baseline's vector code.
AllpassRunKernel widestAllpassRunKernel();
// Every allpass kernel this processor can run, widest first, for tests.
const AllpassRunKernel* availableAllpassRunKernels(int& count);

// The widest kernel this processor runs: AVX2 where the processor has it,
// else SSE2 (the baseline of every x86 build), else plain code.
CombLanesKernel widestCombLanesKernel();

// Every kernel this processor can run, widest first, for tests that compare
// them; count receives how many.
const CombLanesKernel* availableCombLanesKernels(int& count);

}  // namespace Orv::Effects
