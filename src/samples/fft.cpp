#include "samples/fft.h"

#include <algorithm>
#include <cmath>

namespace Orv {

namespace {

// 2 pi rounded to float, used as a double: the twiddle angles start from it.
constexpr double kTwoPiFloat = double(6.28318530717958647692f);
constexpr double kOutputScale = 0x1p-18;  // 1 / kFftLength
static_assert(double(kFftLength) * kOutputScale == 1.0);

// Twiddle factors computed at a time: within a stage every block restarts
// the same recurrence, so the factors are the same for every block and are
// computed once per stage, in runs of this many, each run then applied to
// every block. Ends the recurrence's serial chain per butterfly and leaves
// loops over consecutive butterflies that the compiler turns into vector code.
constexpr uint32_t kTwiddleRun = 512;

// i with its kFftLengthLog2 low bits in reverse order.
uint32_t reverseIndexBits(uint32_t i) {
    i = ((i >> 1) & 0x55555555u) | ((i & 0x55555555u) << 1);
    i = ((i >> 2) & 0x33333333u) | ((i & 0x33333333u) << 2);
    i = ((i >> 4) & 0x0f0f0f0fu) | ((i & 0x0f0f0f0fu) << 4);
    i = ((i >> 8) & 0x00ff00ffu) | ((i & 0x00ff00ffu) << 8);
    i = (i >> 16) | (i << 16);
    return i >> (32 - kFftLengthLog2);
}

// The butterflies of positions j = first + t and k = j + blockEnd for t in
// 0..count-1, with the factor cos - i sin given as (ar[t], ai[t]).
void butterflies(float* __restrict re, float* __restrict im, uint32_t first, uint32_t blockEnd,
                 const double* __restrict ar, const double* __restrict ai, uint32_t count) {
    float* __restrict reJ = re + first;
    float* __restrict imJ = im + first;
    float* __restrict reK = re + first + blockEnd;
    float* __restrict imK = im + first + blockEnd;
    for (uint32_t t = 0; t < count; ++t) {
        const double tr = ar[t] * double(reK[t]) - ai[t] * double(imK[t]);
        const double ti = ar[t] * double(imK[t]) + ai[t] * double(reK[t]);
        const double rj = reJ[t];
        const double ij = imJ[t];
        reK[t] = static_cast<float>(rj - tr);
        imK[t] = static_cast<float>(ij - ti);
        reJ[t] = static_cast<float>(rj + tr);
        imJ[t] = static_cast<float>(ij + ti);
    }
}

void transform(const float* inRe, const float* inIm, float* outRe, float* outIm) {
    for (uint32_t i = 0; i < kFftLength; ++i) {
        const uint32_t r = reverseIndexBits(i);
        outRe[r] = inRe[i];
        outIm[r] = inIm != nullptr ? inIm[i] : 0.0f;
    }

    double ar[kTwiddleRun];
    double ai[kTwiddleRun];
    uint32_t blockEnd = 1;  // half a block: distance between butterfly partners
    for (uint32_t blockSize = 2; blockSize <= kFftLength; blockSize *= 2) {
        const double theta = kTwoPiFloat / double(blockSize);
        const double cm1 = std::cos(theta);
        const double cm2 = std::cos(2.0 * theta);
        const double sm1 = std::sin(theta);
        const double sm2 = std::sin(2.0 * theta);
        const double w = 2.0 * cm1;
        // Chebyshev recurrence seeded one and two steps back, so that the
        // first butterfly gets cos(0) and -sin(0); it stays in double across
        // the block.
        double ar2 = cm2;
        double ar1 = cm1;
        double ai2 = sm2;
        double ai1 = sm1;
        for (uint32_t n0 = 0; n0 < blockEnd; n0 += kTwiddleRun) {
            const uint32_t count = std::min(kTwiddleRun, blockEnd - n0);
            for (uint32_t t = 0; t < count; ++t) {
                const double ar0 = w * ar1 - ar2;  // cos(n theta)
                ar2 = ar1;
                ar1 = ar0;
                const double ai0 = w * ai1 - ai2;  // -sin(n theta)
                ai2 = ai1;
                ai1 = ai0;
                ar[t] = ar0;
                ai[t] = ai0;
            }
            for (uint32_t i = 0; i < kFftLength; i += blockSize) {
                butterflies(outRe, outIm, i + n0, blockEnd, ar, ai, count);
            }
        }
        blockEnd = blockSize;
    }

    for (uint32_t k = 0; k < kFftLength; ++k) {
        outRe[k] = static_cast<float>(double(outRe[k]) * kOutputScale);
        outIm[k] = static_cast<float>(double(outIm[k]) * kOutputScale);
    }
}

}  // namespace

void fft(const float* inRe, const float* inIm, float* outRe, float* outIm) {
    transform(inRe, inIm, outRe, outIm);
}

void fftOfReal(const float* inRe, float* outRe, float* outIm) {
    transform(inRe, nullptr, outRe, outIm);
}

}  // namespace Orv
