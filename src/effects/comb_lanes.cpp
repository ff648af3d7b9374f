/*
 * Picks and supplies the kernels that advance the reverb's eight combs together over a block: a
 * plain loop, an SSE2 kernel with two lanes per register and an AVX2 kernel with four. Each kernel
 * loads the lanes' state and weights into registers, runs every frame, and then writes only the
 * store back to CombLanes, so the next block carries on from the same state. The list of usable
 * kernels is built once, widest first with the plain loop last, and both public functions read
 * from that list.
 */
#include "effects/comb_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#define ORVALY_X86 1
#include <immintrin.h>
#endif

namespace Orv::Effects {

namespace {

void combLanesPlain(const float* delayed, const float* input, float* output, uint32_t frames,
                    CombLanes& lanes) {
    for (uint32_t f = 0; f < frames; ++f) {
        // The input is widened to double once per frame and shared by all eight lanes, as the
        // vector kernels broadcast it.
        const double x = input[f];
        for (int c = 0; c < kCombLaneCount; ++c) {
            // The store is kept as a float value, so each frame's feedback state matches the
            // vector kernels bit for bit.
            const float s = static_cast<float>(lanes.delayedWeight[c] * double(delayed[kCombLaneCount * f + c]) +
                                               lanes.store[c] * lanes.storeWeight[c]);
            lanes.store[c] = s;
            output[kCombLaneCount * f + c] = static_cast<float>(x + double(s) * lanes.feedback[c]);
        }
    }
}

#if ORVALY_X86

#if defined(__SSE2__)
// Two lanes per register, four registers for the eight combs.
void combLanesSse2(const float* delayed, const float* input, float* output, uint32_t frames,
                   CombLanes& lanes) {
    __m128d store[4], delayedWeight[4], storeWeight[4], feedback[4];
    for (int r = 0; r < 4; ++r) {
        // Aligned loads need 16-byte alignment, which the alignas(64) arrays in CombLanes give.
        store[r] = _mm_load_pd(lanes.store + 2 * r);
        delayedWeight[r] = _mm_load_pd(lanes.delayedWeight + 2 * r);
        storeWeight[r] = _mm_load_pd(lanes.storeWeight + 2 * r);
        feedback[r] = _mm_load_pd(lanes.feedback + 2 * r);
    }
    for (uint32_t f = 0; f < frames; ++f) {
        const __m128d x = _mm_set1_pd(double(input[f]));
        const float* in = delayed + kCombLaneCount * f;
        float* out = output + kCombLaneCount * f;
        for (int half = 0; half < 2; ++half) {
            const __m128 d4 = _mm_loadu_ps(in + 4 * half);
            // The four floats become two double pairs: the low pair goes to register 2*half and
            // the high pair, moved down by movehl, to 2*half + 1.
            const __m128d d[2] = {_mm_cvtps_pd(d4), _mm_cvtps_pd(_mm_movehl_ps(d4, d4))};
            __m128 y[2];
            for (int i = 0; i < 2; ++i) {
                const int r = 2 * half + i;
                const __m128d s = _mm_add_pd(_mm_mul_pd(delayedWeight[r], d[i]), _mm_mul_pd(store[r], storeWeight[r]));
                // Rounding through float makes the store equal the scalar one, a float value held
                // in a double.
                store[r] = _mm_cvtps_pd(_mm_cvtpd_ps(s));  // rounded to float
                y[i] = _mm_cvtpd_ps(_mm_add_pd(x, _mm_mul_pd(store[r], feedback[r])));
            }
            _mm_storeu_ps(out + 4 * half, _mm_movelh_ps(y[0], y[1]));
        }
    }
    // Only the store changes here; the weights and feedback are left as loaded.
    for (int r = 0; r < 4; ++r) {
        _mm_store_pd(lanes.store + 2 * r, store[r]);
    }
}
#endif

// Four lanes per register, two registers for the eight combs. Only the AVX2
// target is enabled here, not FMA: no operation is fused.
__attribute__((target("avx2"))) void combLanesAvx2(const float* delayed, const float* input, float* output,
                                                   uint32_t frames, CombLanes& lanes) {
    __m256d store[2], delayedWeight[2], storeWeight[2], feedback[2];
    for (int r = 0; r < 2; ++r) {
        store[r] = _mm256_load_pd(lanes.store + 4 * r);
        delayedWeight[r] = _mm256_load_pd(lanes.delayedWeight + 4 * r);
        storeWeight[r] = _mm256_load_pd(lanes.storeWeight + 4 * r);
        feedback[r] = _mm256_load_pd(lanes.feedback + 4 * r);
    }
    for (uint32_t f = 0; f < frames; ++f) {
        const __m256d x = _mm256_set1_pd(double(input[f]));
        const float* in = delayed + kCombLaneCount * f;
        float* out = output + kCombLaneCount * f;
        for (int r = 0; r < 2; ++r) {
            const __m256d d = _mm256_cvtps_pd(_mm_loadu_ps(in + 4 * r));
            const __m256d s = _mm256_add_pd(_mm256_mul_pd(delayedWeight[r], d), _mm256_mul_pd(store[r], storeWeight[r]));
            // The store is rounded to float here too, as in the other two kernels.
            store[r] = _mm256_cvtps_pd(_mm256_cvtpd_ps(s));  // rounded to float
            _mm_storeu_ps(out + 4 * r, _mm256_cvtpd_ps(_mm256_add_pd(x, _mm256_mul_pd(store[r], feedback[r]))));
        }
    }
    for (int r = 0; r < 2; ++r) {
        _mm256_store_pd(lanes.store + 4 * r, store[r]);
    }
}

bool hasAvx2() {
    // __builtin_cpu_supports answers from CPU data that __builtin_cpu_init sets up.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif  // ORVALY_X86

struct KernelList {
    CombLanesKernel kernels[3];
    int count = 0;
};

KernelList listKernels() {
    KernelList list{};
#if ORVALY_X86
    // AVX2 is enabled only by the target attribute, so it is checked at run time; SSE2 is listed
    // whenever the build targets it.
    if (hasAvx2()) {
        list.kernels[list.count++] = combLanesAvx2;
    }
#if defined(__SSE2__)
    list.kernels[list.count++] = combLanesSse2;
#endif
#endif
    // The plain loop is always added, so count is at least 1 and kernels[0] always exists.
    list.kernels[list.count++] = combLanesPlain;
    return list;
}

// Decided once: the processor does not change while the program runs.
const KernelList& kernels() {
    // A function-local static is initialised once, even when several threads reach it first
    // together.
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
