#include "effects/comb_lanes.h"


namespace Orv::Effects {

namespace {

void combLanesPlain(const float* delayed, const float* input, float* output, uint32_t frames,
                    CombLanes& lanes) {
    for (uint32_t f = 0; f < frames; ++f) {
        const double x = input[f];
        for (int c = 0; c < kCombLaneCount; ++c) {
            const float s = static_cast<float>(lanes.delayedWeight[c] * double(delayed[kCombLaneCount * f + c]) +
                                               lanes.store[c] * lanes.storeWeight[c]);
            lanes.store[c] = s;
            output[kCombLaneCount * f + c] = static_cast<float>(x + double(s) * lanes.feedback[c]);
        }
    }
}


struct KernelList {
    CombLanesKernel kernels[3];
    int count = 0;
};

KernelList listKernels() {
    KernelList list{};
    list.kernels[list.count++] = combLanesPlain;
    return list;
}

// Decided once: the processor does not change while the program runs.
const KernelList& kernels() {
    static const KernelList list = listKernels();
    return list;
}

}  // namespace

CombLanesKernel widestCombLanesKernel() {
    return kernels().kernels[0];
}

const CombLanesKernel* availableCombLanesKernels(int& count) {
    count = kernels().count;
    return kernels().kernels;
}

}  // namespace Orv::Effects
