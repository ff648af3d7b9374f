#include "effects/reverb_kernels.h"

#include <cmath>
#include <cstring>

#include "base/cpu_features.h"
#include "effects/effect.h"

#if ORVALY_X86
#include <immintrin.h>
#endif

namespace Orv::Effects {

namespace {

void combLanesPlain(float* const* lines, const float* input, float* sums, uint32_t frames,
                    CombLanes& lanes) {
    for (uint32_t f = 0; f < frames; ++f) {
        const double x = input[f];
        float sum = 0.0f;
        for (int c = 0; c < kCombLaneCount; ++c) {
            const float read = lines[c][f];
            const float delayed = std::fabs(read) < kFlushThreshold ? 0.0f : read;
            const float s = static_cast<float>(lanes.delayedWeight[c] * double(delayed) +
                                               lanes.store[c] * lanes.storeWeight[c]);
            lanes.store[c] = s;
            const float output = static_cast<float>(x + double(s) * lanes.feedback[c]);
            lines[c][f] = output;
            sum += output;  // a float sum of two floats is their double sum rounded
        }
        sums[f] = sum;
    }
}

#if ORVALY_X86

// The lanes' outputs of one frame go back to their lines and into the sum,
// lane by lane in order.
inline float storeAndSum(float* const* lines, uint32_t f, const float (&outputs)[kCombLaneCount]) {
    float sum = 0.0f;
    for (int c = 0; c < kCombLaneCount; ++c) {
        lines[c][f] = outputs[c];
        sum += outputs[c];
    }
    return sum;
}

#if defined(__SSE2__)
// Flushes the lanes whose magnitude is below the threshold to +0; a NaN,
// failing the comparison, stays.
inline __m128 flushLanes(__m128 values) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), values);
    return _mm_andnot_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(kFlushThreshold)), values);
}

// Two lanes per register, four registers for the eight combs.
void combLanesSse2(float* const* lines, const float* input, float* sums, uint32_t frames,
                   CombLanes& lanes) {
    __m128d store[4], delayedWeight[4], storeWeight[4], feedback[4];
    for (int r = 0; r < 4; ++r) {
        store[r] = _mm_load_pd(lanes.store + 2 * r);
        delayedWeight[r] = _mm_load_pd(lanes.delayedWeight + 2 * r);
        storeWeight[r] = _mm_load_pd(lanes.storeWeight + 2 * r);
        feedback[r] = _mm_load_pd(lanes.feedback + 2 * r);
    }
    for (uint32_t f = 0; f < frames; ++f) {
        const __m128d x = _mm_set1_pd(double(input[f]));
        alignas(16) float outputs[kCombLaneCount];
        for (int half = 0; half < 2; ++half) {
            float* const* quad = lines + 4 * half;
            const __m128 d4 =
                flushLanes(_mm_setr_ps(quad[0][f], quad[1][f], quad[2][f], quad[3][f]));
            const __m128d d[2] = {_mm_cvtps_pd(d4), _mm_cvtps_pd(_mm_movehl_ps(d4, d4))};
            __m128 y[2];
            for (int i = 0; i < 2; ++i) {
                const int r = 2 * half + i;
                const __m128d s = _mm_add_pd(_mm_mul_pd(delayedWeight[r], d[i]),
                                             _mm_mul_pd(store[r], storeWeight[r]));
                store[r] = _mm_cvtps_pd(_mm_cvtpd_ps(s));  // rounded to float
                y[i] = _mm_cvtpd_ps(_mm_add_pd(x, _mm_mul_pd(store[r], feedback[r])));
            }
            _mm_store_ps(outputs + 4 * half, _mm_movelh_ps(y[0], y[1]));
        }
        sums[f] = storeAndSum(lines, f, outputs);
    }
    for (int r = 0; r < 4; ++r) {
        _mm_store_pd(lanes.store + 2 * r, store[r]);
    }
}
#endif

// Four lanes per register, two registers for the eight combs. Only the AVX2
// target is enabled here, not FMA: no operation is fused.
__attribute__((target("avx2"))) void combLanesAvx2(float* const* lines, const float* input,
                                                   float* sums, uint32_t frames, CombLanes& lanes) {
    __m256d store[2], delayedWeight[2], storeWeight[2], feedback[2];
    for (int r = 0; r < 2; ++r) {
        store[r] = _mm256_load_pd(lanes.store + 4 * r);
        delayedWeight[r] = _mm256_load_pd(lanes.delayedWeight + 4 * r);
        storeWeight[r] = _mm256_load_pd(lanes.storeWeight + 4 * r);
        feedback[r] = _mm256_load_pd(lanes.feedback + 4 * r);
    }
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 threshold = _mm256_set1_ps(kFlushThreshold);
    for (uint32_t f = 0; f < frames; ++f) {
        const __m256d x = _mm256_set1_pd(double(input[f]));
        __m256 d8 = _mm256_setr_ps(lines[0][f], lines[1][f], lines[2][f], lines[3][f], lines[4][f],
                                   lines[5][f], lines[6][f], lines[7][f]);
        d8 = _mm256_andnot_ps(_mm256_cmp_ps(_mm256_andnot_ps(signBit, d8), threshold, _CMP_LT_OQ),
                              d8);
        const __m256d d[2] = {_mm256_cvtps_pd(_mm256_castps256_ps128(d8)),
                              _mm256_cvtps_pd(_mm256_extractf128_ps(d8, 1))};
        alignas(32) float outputs[kCombLaneCount];
        for (int r = 0; r < 2; ++r) {
            const __m256d s = _mm256_add_pd(_mm256_mul_pd(delayedWeight[r], d[r]),
                                            _mm256_mul_pd(store[r], storeWeight[r]));
            store[r] = _mm256_cvtps_pd(_mm256_cvtpd_ps(s));  // rounded to float
            _mm_store_ps(outputs + 4 * r,
                         _mm256_cvtpd_ps(_mm256_add_pd(x, _mm256_mul_pd(store[r], feedback[r]))));
        }
        sums[f] = storeAndSum(lines, f, outputs);
    }
    for (int r = 0; r < 2; ++r) {
        _mm256_store_pd(lanes.store + 4 * r, store[r]);
    }
}

#endif  // ORVALY_X86

// flushTiny as a mask on the bits, which the compiler keeps free of branches.
__attribute__((always_inline)) inline float flushMasked(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= std::fabs(value) < kFlushThreshold ? 0u : ~0u;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Plain code that the compiler turns into vector code of the width its
// caller's target allows.
__attribute__((always_inline)) inline void allpassRun(float* __restrict slots,
                                                      float* __restrict samples, uint32_t frames,
                                                      double coefficient) {
    for (uint32_t f = 0; f < frames; ++f) {
        const double delayed = flushMasked(slots[f]);
        const float stored = static_cast<float>(double(samples[f]) + delayed * coefficient);
        samples[f] = static_cast<float>(delayed - coefficient * double(stored));
        slots[f] = stored;
    }
}

void allpassRunBaseline(float* slots, float* samples, uint32_t frames, double coefficient) {
    allpassRun(slots, samples, frames, coefficient);
}

#if ORVALY_X86
__attribute__((target("avx2"))) void allpassRunAvx2(float* slots, float* samples, uint32_t frames,
                                                    double coefficient) {
    allpassRun(slots, samples, frames, coefficient);
}
#endif

struct KernelList {
    CombLanesKernel kernels[3];
    int count = 0;
};

KernelList listKernels() {
    KernelList list{};
#if ORVALY_X86
    if (cpuHasAvx2()) {
        list.kernels[list.count++] = combLanesAvx2;
    }
#if defined(__SSE2__)
    list.kernels[list.count++] = combLanesSse2;
#endif
#endif
    list.kernels[list.count++] = combLanesPlain;
    return list;
}

// Decided once: the processor does not change while the program runs.
const KernelList& kernels() {
    static const KernelList list = listKernels();
    return list;
}

}  // namespace

namespace {

struct AllpassKernelList {
    AllpassRunKernel kernels[2];
    int count = 0;
};

const AllpassKernelList& allpassKernels() {
    static const AllpassKernelList list = [] {
        AllpassKernelList made{};
#if ORVALY_X86
        if (cpuHasAvx2()) {
            made.kernels[made.count++] = allpassRunAvx2;
        }
#endif
        made.kernels[made.count++] = allpassRunBaseline;
        return made;
    }();
    return list;
}

}  // namespace

AllpassRunKernel widestAllpassRunKernel() {
    return allpassKernels().kernels[0];
}

const AllpassRunKernel* availableAllpassRunKernels(int& count) {
    count = allpassKernels().count;
    return allpassKernels().kernels;
}

CombLanesKernel widestCombLanesKernel() {
    return kernels().kernels[0];
}

const CombLanesKernel* availableCombLanesKernels(int& count) {
    count = kernels().count;
    return kernels().kernels;
}

}  // namespace Orv::Effects
