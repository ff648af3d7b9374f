// Filter::processBlocks: several filters' blocks at once, one filter per
// vector lane. A filter's step is a long chain of dependent operations, so
// one filter leaves the processor mostly waiting; the chains of different
// tracks' filters are independent and run side by side at about the cost
// of one. Each lane performs exactly processBlock's operations (IEEE add,
// subtract, multiply and conversion give the same bits in a vector lane),
// never a fused one.

#include <algorithm>
#include <cmath>

#include "base/cpu_features.h"
#include "effects/filter.h"

#if ORVALY_X86
#include <immintrin.h>
#endif

namespace Orv::Effects {

namespace {

constexpr int kLanes = Filter::kMaxLanes;

// Per lane, as doubles holding float values where the filter stores floats.
struct FilterLanes {
    // The state arrays hold values already rounded to float, so they convert back to float without
    // loss. The 32-byte alignment lets the AVX2 kernel use aligned 256-bit loads, and the SSE2
    // kernel aligned 128-bit loads at offsets of two doubles.
    alignas(32) double low[kLanes];
    alignas(32) double band[kLanes];
    alignas(32) double high[kLanes];
    alignas(32) double notch[kLanes];
    alignas(32) double peak[kLanes];
    // Coefficients and weights from here on are only read by the kernels; only the five state
    // arrays above are written back.
    alignas(32) double f[kLanes];
    alignas(32) double damping[kLanes];
    alignas(32) double drive[kLanes];
    alignas(32) double lowWeight[kLanes];
    alignas(32) double bandWeight[kLanes];
    alignas(32) double highWeight[kLanes];
    alignas(32) double notchWeight[kLanes];
    alignas(32) double peakWeight[kLanes];
};

// Lanes beyond count read and write a scratch block of zeros.
using FilterLanesKernel = void (*)(FilterLanes& lanes, float* const* samples, uint32_t frames);

// Rounds to the nearest float, as the filter's float stores do; callers carry the result on in
// double arithmetic.
float toFloat(double value) {
    return static_cast<float>(value);
}

// Scalar kernel, one lane at a time. It runs the same operations in the same order as the vector
// kernels and is placed last in the kernel list.
void filterLanesPlain(FilterLanes& l, float* const* samples, uint32_t frames) {
    for (uint32_t n = 0; n < frames; ++n) {
        for (int c = 0; c < kLanes; ++c) {
            // Widening a float to double is exact, so the step starts from the same input bits in
            // every kernel.
            const double input = samples[c][n];
            double mix[2];
            // Two passes on the same input: the second starts from the state the first left, and
            // each leaves its own weighted mix.
            for (double& passMix : mix) {
                l.notch[c] = toFloat(input - l.damping[c] * l.band[c]);
                l.low[c] = toFloat(l.low[c] + l.f[c] * l.band[c]);
                l.high[c] = toFloat(l.notch[c] - l.low[c]);
                // The cubic term must use the band value from before this pass. For example, with
                // drive 0.01, old band 2 and f·high 0.5, the new band is (2 + 0.5) − 0.08 = 2.42
                // before rounding.
                const double oldBand = l.band[c];
                l.band[c] = toFloat((oldBand + l.f[c] * l.high[c]) -
                                    l.drive[c] * oldBand * oldBand * oldBand);
                l.peak[c] = toFloat(l.low[c] - l.high[c]);
                // Summed left to right in the same order as the vector kernels' chain of adds,
                // because a different order of double adds can change the last bits.
                passMix = l.low[c] * l.lowWeight[c] + l.highWeight[c] * l.high[c] +
                          l.band[c] * l.bandWeight[c] + l.notchWeight[c] * l.notch[c] +
                          l.peak[c] * l.peakWeight[c];
            }
            // Half the first mix is rounded to float, then half the second mix is added in double
            // and the sum rounded once more. For mixes 1.0 and 0.5 this gives 0.5 + 0.25 = 0.75.
            samples[c][n] = toFloat(double(toFloat(0.5 * mix[0])) + 0.5 * mix[1]);
            // Flushed after both passes, never between them. A magnitude below kFlushThreshold, −0
            // included, becomes +0, while a NaN fails the comparison and is kept, exactly as the
            // vector flushes do.
            for (double* state : {l.notch, l.low, l.high, l.band, l.peak}) {
                state[c] = std::fabs(state[c]) < double(kFlushThreshold) ? 0.0 : state[c];
            }
        }
    }
}

#if ORVALY_X86

#if defined(__SSE2__)
// Two lanes per register, two registers for the four filters.
inline __m128d roundSse2(__m128d value) {
    // Narrowing to float and widening back rounds each lane to the nearest float, the same
    // rounding toFloat gives.
    return _mm_cvtps_pd(_mm_cvtpd_ps(value));
}

inline __m128d flushSse2(__m128d value) {
    // Clearing the sign bit (andnot with −0.0, whose only set bit is the sign) gives each lane's
    // magnitude.
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), value);
    // The comparison gives all-ones where the magnitude is below the threshold; andnot then turns
    // exactly those lanes into +0 and leaves the rest, a NaN included, untouched.
    return _mm_andnot_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(double(kFlushThreshold))), value);
}

// filterLanesPlain's steps on pairs of lanes. The state is loaded once, carried in registers
// through every frame and stored back only at the end.
void filterLanesSse2(FilterLanes& l, float* const* samples, uint32_t frames) {
    __m128d low[2], band[2], high[2], notch[2], peak[2], f[2], damping[2], drive[2];
    __m128d lowWeight[2], bandWeight[2], highWeight[2], notchWeight[2], peakWeight[2];
    // Offsets of 0 and 2 doubles stay 16-byte aligned, as every array starts on a 32-byte
    // boundary.
    for (int r = 0; r < 2; ++r) {
        low[r] = _mm_load_pd(l.low + 2 * r);
        band[r] = _mm_load_pd(l.band + 2 * r);
        high[r] = _mm_load_pd(l.high + 2 * r);
        notch[r] = _mm_load_pd(l.notch + 2 * r);
        peak[r] = _mm_load_pd(l.peak + 2 * r);
        f[r] = _mm_load_pd(l.f + 2 * r);
        damping[r] = _mm_load_pd(l.damping + 2 * r);
        drive[r] = _mm_load_pd(l.drive + 2 * r);
        lowWeight[r] = _mm_load_pd(l.lowWeight + 2 * r);
        bandWeight[r] = _mm_load_pd(l.bandWeight + 2 * r);
        highWeight[r] = _mm_load_pd(l.highWeight + 2 * r);
        notchWeight[r] = _mm_load_pd(l.notchWeight + 2 * r);
        peakWeight[r] = _mm_load_pd(l.peakWeight + 2 * r);
    }
    const __m128d half = _mm_set1_pd(0.5);
    for (uint32_t n = 0; n < frames; ++n) {
        for (int r = 0; r < 2; ++r) {
            // setr puts its first argument in the low lane, so lane order matches the arrays'
            // order.
            const __m128d input =
                _mm_setr_pd(double(samples[2 * r][n]), double(samples[2 * r + 1][n]));
            __m128d mix[2];
            for (__m128d& passMix : mix) {
                // No fused intrinsic anywhere in the pass: every multiply and add rounds on its
                // own, as in the scalar expression.
                notch[r] = roundSse2(_mm_sub_pd(input, _mm_mul_pd(damping[r], band[r])));
                low[r] = roundSse2(_mm_add_pd(low[r], _mm_mul_pd(f[r], band[r])));
                high[r] = roundSse2(_mm_sub_pd(notch[r], low[r]));
                const __m128d oldBand = band[r];
                // Multiplied as drive·old·old·old, the order the scalar expression evaluates left
                // to right.
                const __m128d cube =
                    _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(drive[r], oldBand), oldBand), oldBand);
                band[r] =
                    roundSse2(_mm_sub_pd(_mm_add_pd(oldBand, _mm_mul_pd(f[r], high[r])), cube));
                peak[r] = roundSse2(_mm_sub_pd(low[r], high[r]));
                __m128d sum = _mm_mul_pd(low[r], lowWeight[r]);
                sum = _mm_add_pd(sum, _mm_mul_pd(highWeight[r], high[r]));
                sum = _mm_add_pd(sum, _mm_mul_pd(band[r], bandWeight[r]));
                sum = _mm_add_pd(sum, _mm_mul_pd(notchWeight[r], notch[r]));
                passMix = _mm_add_pd(sum, _mm_mul_pd(peak[r], peakWeight[r]));
            }
            // Rounded to float before the second half is added, matching the scalar output's first
            // rounding.
            const __m128d firstHalf = roundSse2(_mm_mul_pd(half, mix[0]));
            // The narrowing packs the two results into the low two float lanes and zeroes the
            // upper two, so only outputs[0] and outputs[1] are copied out.
            const __m128 output = _mm_cvtpd_ps(_mm_add_pd(firstHalf, _mm_mul_pd(half, mix[1])));
            alignas(16) float outputs[4];
            _mm_store_ps(outputs, output);
            samples[2 * r][n] = outputs[0];
            samples[2 * r + 1][n] = outputs[1];
            // Flushed only after this frame's outputs are written, so the output keeps its
            // unflushed value.
            notch[r] = flushSse2(notch[r]);
            low[r] = flushSse2(low[r]);
            high[r] = flushSse2(high[r]);
            band[r] = flushSse2(band[r]);
            peak[r] = flushSse2(peak[r]);
        }
    }
    // Only the state goes back; coefficients and weights never change inside a kernel.
    for (int r = 0; r < 2; ++r) {
        _mm_store_pd(l.low + 2 * r, low[r]);
        _mm_store_pd(l.band + 2 * r, band[r]);
        _mm_store_pd(l.high + 2 * r, high[r]);
        _mm_store_pd(l.notch + 2 * r, notch[r]);
        _mm_store_pd(l.peak + 2 * r, peak[r]);
    }
}
#endif

// Narrowing yields four floats in a 128-bit register; widening them back gives each lane's float
// value as a double.
__attribute__((target("avx2"))) inline __m256d round(__m256d value) {
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(value));
}

__attribute__((target("avx2"))) inline __m256d flush(__m256d value) {
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), value);
    return _mm256_andnot_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(double(kFlushThreshold)),
                                          _CMP_LT_OQ),
                            value);
}

// Four lanes in one register. Only the AVX2 target is enabled here, not
// FMA: no operation is fused.
__attribute__((target("avx2"))) void filterLanesAvx2(FilterLanes& l, float* const* samples,
                                                     uint32_t frames) {
    // State is loaded once and carried in registers across all frames; the coefficients below are
    // loaded as constants.
    __m256d low = _mm256_load_pd(l.low);
    __m256d band = _mm256_load_pd(l.band);
    __m256d high = _mm256_load_pd(l.high);
    __m256d notch = _mm256_load_pd(l.notch);
    __m256d peak = _mm256_load_pd(l.peak);
    const __m256d f = _mm256_load_pd(l.f);
    const __m256d damping = _mm256_load_pd(l.damping);
    const __m256d drive = _mm256_load_pd(l.drive);
    const __m256d lowWeight = _mm256_load_pd(l.lowWeight);
    const __m256d bandWeight = _mm256_load_pd(l.bandWeight);
    const __m256d highWeight = _mm256_load_pd(l.highWeight);
    const __m256d notchWeight = _mm256_load_pd(l.notchWeight);
    const __m256d peakWeight = _mm256_load_pd(l.peakWeight);
    const __m256d half = _mm256_set1_pd(0.5);
    for (uint32_t n = 0; n < frames; ++n) {
        // setr puts samples[0] in the lowest lane, so lane c is filter c.
        const __m256d input = _mm256_setr_pd(double(samples[0][n]), double(samples[1][n]),
                                             double(samples[2][n]), double(samples[3][n]));
        __m256d mix[2];
        for (__m256d& passMix : mix) {
            notch = round(_mm256_sub_pd(input, _mm256_mul_pd(damping, band)));
            low = round(_mm256_add_pd(low, _mm256_mul_pd(f, band)));
            high = round(_mm256_sub_pd(notch, low));
            const __m256d oldBand = band;
            const __m256d cube =
                _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(drive, oldBand), oldBand), oldBand);
            // oldBand feeds both the cube and the sum, so the cubic term never sees this pass's
            // new band.
            band = round(_mm256_sub_pd(_mm256_add_pd(oldBand, _mm256_mul_pd(f, high)), cube));
            peak = round(_mm256_sub_pd(low, high));
            __m256d sum = _mm256_mul_pd(low, lowWeight);
            sum = _mm256_add_pd(sum, _mm256_mul_pd(highWeight, high));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(band, bandWeight));
            sum = _mm256_add_pd(sum, _mm256_mul_pd(notchWeight, notch));
            passMix = _mm256_add_pd(sum, _mm256_mul_pd(peak, peakWeight));
        }
        // Same two-step rounding as the scalar output: the first half is rounded to float before
        // the second half is added.
        const __m256d firstHalf = round(_mm256_mul_pd(half, mix[0]));
        alignas(16) float outputs[4];
        _mm_store_ps(outputs,
                     _mm256_cvtpd_ps(_mm256_add_pd(firstHalf, _mm256_mul_pd(half, mix[1]))));
        for (int c = 0; c < kLanes; ++c) {
            samples[c][n] = outputs[c];
        }
        // Flushed after the outputs are stored, as in the scalar kernel.
        notch = flush(notch);
        low = flush(low);
        high = flush(high);
        band = flush(band);
        peak = flush(peak);
    }
    _mm256_store_pd(l.low, low);
    _mm256_store_pd(l.band, band);
    _mm256_store_pd(l.high, high);
    _mm256_store_pd(l.notch, notch);
    _mm256_store_pd(l.peak, peak);
}

#endif  // ORVALY_X86

// Kernels fastest first, with count saying how many entries are filled.
struct KernelList {
    FilterLanesKernel kernels[3];
    int count = 0;
};

// AVX2 is added only when cpuHasAvx2() reports it at run time, and SSE2 whenever the build targets
// it. The plain kernel always comes last, so the list is never empty and its last entry runs on
// any processor.
KernelList listKernels() {
    KernelList list{};
#if ORVALY_X86
    if (cpuHasAvx2()) {
        list.kernels[list.count++] = filterLanesAvx2;
    }
#if defined(__SSE2__)
    list.kernels[list.count++] = filterLanesSse2;
#endif
#endif
    list.kernels[list.count++] = filterLanesPlain;
    return list;
}

// Decided once: the processor does not change while the program runs.
const KernelList& kernels() {
    // A function-local static, so listKernels runs once, on the first call, and concurrent first
    // calls wait for that single initialisation.
    static const KernelList list = listKernels();
    return list;
}

}  // namespace

// Always at least 1, as the plain kernel is always listed.
int Filter::laneKernels() {
    return kernels().count;
}

// Copies each filter's state, coefficients and weights into one lane, runs the chosen kernel over
// all frames, then copies only the state back.
void Filter::processBlocks(Filter* const* filters, float* const* samples, int count,
                           uint32_t frames, int kernelIndex) {
    // One filter on the default kernel skips the lanes and runs its own processBlock directly.
    if (count == 1 && kernelIndex == 0) {
        filters[0]->processBlock(samples[0], frames);
        return;
    }
    // kernelIndex is not checked here: it must be from 0 to laneKernels() − 1.
    const FilterLanesKernel kernel = kernels().kernels[kernelIndex];
    // Unused lanes run a silent filter on a scratch block, in steps of at
    // most its length.
    constexpr uint32_t kScratchFrames = 256;
    // All unused lanes share this buffer. With their lane zeroed (state, coefficients and weights
    // all 0) and zero input, every output is 0, so the buffer stays zeros from run to run.
    float scratch[kScratchFrames] = {};
    // Value-initialised, so lanes at and beyond count start with zero state and zero coefficients.
    FilterLanes lanes{};
    for (int c = 0; c < count; ++c) {
        const Filter& filter = *filters[c];
        lanes.low[c] = filter.low_;
        lanes.band[c] = filter.band_;
        lanes.high[c] = filter.high_;
        lanes.notch[c] = filter.notch_;
        lanes.peak[c] = filter.peak_;
        lanes.f[c] = filter.frequencyCoefficient_;
        lanes.damping[c] = filter.damping_;
        lanes.drive[c] = filter.drive_;
        lanes.lowWeight[c] = filter.values[kLowWeight];
        lanes.bandWeight[c] = filter.values[kBandWeight];
        lanes.highWeight[c] = filter.values[kHighWeight];
        lanes.notchWeight[c] = filter.values[kNotchWeight];
        lanes.peakWeight[c] = filter.values[kPeakWeight];
    }
    for (uint32_t done = 0; done < frames;) {
        // With every lane taken no scratch is read, so the whole block runs at once. Otherwise
        // runs are at most 256 frames: 600 frames with 3 filters run as 256, 256 and 88.
        const uint32_t run =
            count < kLanes ? std::min(frames - done, kScratchFrames) : frames - done;
        float* blocks[kLanes];
        for (int c = 0; c < kLanes; ++c) {
            // Each pointer is offset by the frames already done, as the kernel indexes every block
            // from 0.
            blocks[c] = c < count ? samples[c] + done : scratch;
        }
        kernel(lanes, blocks, run);
        done += run;
    }
    for (int c = 0; c < count; ++c) {
        Filter& filter = *filters[c];
        // Coefficients and weights stay as they were; only the carried state changes.
        filter.low_ = static_cast<float>(lanes.low[c]);  // float values already
        filter.band_ = static_cast<float>(lanes.band[c]);
        filter.high_ = static_cast<float>(lanes.high[c]);
        filter.notch_ = static_cast<float>(lanes.notch[c]);
        filter.peak_ = static_cast<float>(lanes.peak[c]);
    }
}

}  // namespace Orv::Effects
