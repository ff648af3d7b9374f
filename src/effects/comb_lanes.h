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

// Runs frames steps of all eight combs. delayed[8 f + c] is comb c's flushed
// delayed sample of frame f and input[f] the reverb's input; writes comb c's
// output of frame f to output[8 f + c]. Per lane and frame:
//   s = float(delayedWeight * delayed + store * storeWeight); store = s;
//   output = float(input + s * feedback).
using CombLanesKernel = void (*)(const float* delayed, const float* input, float* output,
                                 uint32_t frames, CombLanes& lanes);

// The widest kernel this processor runs: AVX2 where the processor has it,
// else SSE2 (the baseline of every x86 build), else plain code.
CombLanesKernel widestCombLanesKernel();

// Every kernel this processor can run, widest first, for tests that compare
// them; count receives how many.
const CombLanesKernel* availableCombLanesKernels(int& count);

}  // namespace Orv::Effects
