#include "samples/fft.h"

#include <cmath>

namespace Orv {

namespace {

// 2 pi rounded to float, used as a double: the twiddle angles start from it.
constexpr double kTwoPiFloat = double(6.28318530717958647692f);
constexpr double kOutputScale = 0x1p-18;  // 1 / kFftLength
static_assert(double(kFftLength) * kOutputScale == 1.0);

// i with its kFftLengthLog2 low bits in reverse order.
uint32_t reverseIndexBits(uint32_t i) {
    i = ((i >> 1) & 0x55555555u) | ((i & 0x55555555u) << 1);
    i = ((i >> 2) & 0x33333333u) | ((i & 0x33333333u) << 2);
    i = ((i >> 4) & 0x0f0f0f0fu) | ((i & 0x0f0f0f0fu) << 4);
    i = ((i >> 8) & 0x00ff00ffu) | ((i & 0x00ff00ffu) << 8);
    i = (i >> 16) | (i << 16);
    return i >> (32 - kFftLengthLog2);
}

}  // namespace

void fft(const float* inRe, const float* inIm, float* outRe, float* outIm) {
    for (uint32_t i = 0; i < kFftLength; ++i) {
        const uint32_t r = reverseIndexBits(i);
        outRe[r] = inRe[i];
        outIm[r] = inIm[i];
    }

    uint32_t blockEnd = 1;  // half a block: distance between butterfly partners
    for (uint32_t blockSize = 2; blockSize <= kFftLength; blockSize *= 2) {
        const double theta = kTwoPiFloat / double(blockSize);
        const double cm1 = std::cos(theta);
        const double cm2 = std::cos(2.0 * theta);
        const double sm1 = std::sin(theta);
        const double sm2 = std::sin(2.0 * theta);
        const double w = 2.0 * cm1;
        for (uint32_t i = 0; i < kFftLength; i += blockSize) {
            // Chebyshev recurrence seeded one and two steps back, so that the
            // first butterfly gets cos(0) and -sin(0); it stays in double
            // within the block and restarts at the next one.
            double ar2 = cm2;
            double ar1 = cm1;
            double ai2 = sm2;
            double ai1 = sm1;
            for (uint32_t n = 0; n < blockEnd; ++n) {
                const uint32_t j = i + n;
                const uint32_t k = j + blockEnd;
                const double ar0 = w * ar1 - ar2;  // cos(n theta)
                ar2 = ar1;
                ar1 = ar0;
                const double ai0 = w * ai1 - ai2;  // -sin(n theta)
                ai2 = ai1;
                ai1 = ai0;
                const double tr = ar0 * double(outRe[k]) - ai0 * double(outIm[k]);
                const double ti = ar0 * double(outIm[k]) + ai0 * double(outRe[k]);
                outRe[k] = static_cast<float>(double(outRe[j]) - tr);
                outIm[k] = static_cast<float>(double(outIm[j]) - ti);
                outRe[j] = static_cast<float>(double(outRe[j]) + tr);
                outIm[j] = static_cast<float>(double(outIm[j]) + ti);
            }
        }
        blockEnd = blockSize;
    }

    for (uint32_t k = 0; k < kFftLength; ++k) {
        outRe[k] = static_cast<float>(double(outRe[k]) * kOutputScale);
        outIm[k] = static_cast<float>(double(outIm[k]) * kOutputScale);
    }
}

}  // namespace Orv
