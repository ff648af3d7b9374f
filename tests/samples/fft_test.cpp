#include "samples/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Orv {
namespace {

constexpr double kScale = 0x1p-18;
constexpr double kTwoPi = 6.283185307179586476925;

struct Spectrum {
    std::vector<float> re = std::vector<float>(kFftLength);
    std::vector<float> im = std::vector<float>(kFftLength);
};

Spectrum transform(const std::vector<float>& inRe, const std::vector<float>& inIm) {
    Spectrum out;
    fft(inRe.data(), inIm.data(), out.re.data(), out.im.data());
    return out;
}

// The transform written plainly, butterfly after butterfly, each block
// restarting the twiddle recurrence: the reference for the bits of fft.
bool sameBits(const Spectrum& a, const Spectrum& b) {
    return std::memcmp(a.re.data(), b.re.data(), kFftLength * sizeof(float)) == 0 &&
           std::memcmp(a.im.data(), b.im.data(), kFftLength * sizeof(float)) == 0;
}

Spectrum plainTransform(const std::vector<float>& inRe, const std::vector<float>& inIm) {
    Spectrum out;
    for (uint32_t i = 0; i < kFftLength; ++i) {
        uint32_t r = 0;
        for (uint32_t bit = 0; bit < kFftLengthLog2; ++bit) {
            r |= ((i >> bit) & 1u) << (kFftLengthLog2 - 1 - bit);
        }
        out.re[r] = inRe[i];
        out.im[r] = inIm[i];
    }
    const double twoPiFloat = double(6.28318530717958647692f);
    for (uint32_t blockEnd = 1; blockEnd < kFftLength; blockEnd *= 2) {
        const double theta = twoPiFloat / double(2 * blockEnd);
        const double w = 2.0 * std::cos(theta);
        for (uint32_t i = 0; i < kFftLength; i += 2 * blockEnd) {
            double ar2 = std::cos(2.0 * theta);
            double ar1 = std::cos(theta);
            double ai2 = std::sin(2.0 * theta);
            double ai1 = std::sin(theta);
            for (uint32_t n = 0; n < blockEnd; ++n) {
                const double ar0 = w * ar1 - ar2;
                ar2 = ar1;
                ar1 = ar0;
                const double ai0 = w * ai1 - ai2;
                ai2 = ai1;
                ai1 = ai0;
                const uint32_t j = i + n;
                const uint32_t k = j + blockEnd;
                const double tr = ar0 * double(out.re[k]) - ai0 * double(out.im[k]);
                const double ti = ar0 * double(out.im[k]) + ai0 * double(out.re[k]);
                out.re[k] = static_cast<float>(double(out.re[j]) - tr);
                out.im[k] = static_cast<float>(double(out.im[j]) - ti);
                out.re[j] = static_cast<float>(double(out.re[j]) + tr);
                out.im[j] = static_cast<float>(double(out.im[j]) + ti);
            }
        }
    }
    for (uint32_t k = 0; k < kFftLength; ++k) {
        out.re[k] = static_cast<float>(double(out.re[k]) * kScale);
        out.im[k] = static_cast<float>(double(out.im[k]) * kScale);
    }
    return out;
}

TEST(Fft, ImpulseAtZeroIsFlat) {
    std::vector<float> re(kFftLength, 0.0f);
    const std::vector<float> im(kFftLength, 0.0f);
    re[0] = 1.0f;
    const Spectrum out = transform(re, im);
    for (uint32_t k = 0; k < kFftLength; ++k) {
        ASSERT_EQ(out.re[k], float(kScale)) << "k = " << k;
        ASSERT_EQ(out.im[k], 0.0f) << "k = " << k;
    }
}

// A unit impulse at n gives 2^-18 * (cos(2 pi k n / N) - i sin(2 pi k n / N)):
// every input position is routed through the bit reversal and the butterflies
// to every output with its own twiddle phase.
TEST(Fft, ImpulsesTransformToPhaseRamps) {
    struct Case {
        uint32_t position;
        bool imaginary;  // impulse in the imaginary input instead
    };
    const Case cases[] = {
        {1, false}, {3, false}, {1000, false}, {kFftLength / 2, false}, {kFftLength - 1, false},
        {7, true}};
    // The twiddle recurrence drifts along the long blocks of the last stages
    // by a few parts in a million, well above the float rounding of the
    // results (6e-8 of them).
    const double tolerance = 4e-6 * kScale;
    std::vector<float> zeros(kFftLength, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "impulse at " << c.position << (c.imaginary ? " (imaginary)" : ""));
        std::vector<float> impulse(kFftLength, 0.0f);
        impulse[c.position] = 1.0f;
        const Spectrum out = c.imaginary ? transform(zeros, impulse) : transform(impulse, zeros);
        double worst = 0.0;
        for (uint32_t k = 0; k < kFftLength; ++k) {
            const uint64_t turn = (uint64_t(k) * c.position) % kFftLength;
            const double angle = kTwoPi * double(turn) / double(kFftLength);
            // (cos - i sin), times i for an imaginary impulse.
            double re = kScale * std::cos(angle);
            double im = -kScale * std::sin(angle);
            if (c.imaginary) {
                const double rotated = -im;
                im = re;
                re = rotated;
            }
            worst = std::max({worst, std::fabs(out.re[k] - re), std::fabs(out.im[k] - im)});
        }
        EXPECT_LT(worst, tolerance);
    }
}

TEST(Fft, MatchesADirectSumOnAnIrregularSignal) {
    std::vector<float> re(kFftLength);
    std::vector<float> im(kFftLength);
    uint32_t state = 12345;
    for (uint32_t n = 0; n < kFftLength; ++n) {
        state = state * 1664525u + 1013904223u;
        re[n] = float(int32_t(state)) * 0x1p-31f;
        state = state * 1664525u + 1013904223u;
        im[n] = float(int32_t(state)) * 0x1p-31f;
    }
    const Spectrum out = transform(re, im);

    // Bit for bit the plain butterfly order, at every vector width; and with
    // an all-zero imaginary part, fftOfReal gives what fft gives, also when
    // its imaginary output is its input.
    const Spectrum plain = plainTransform(re, im);
    EXPECT_TRUE(sameBits(out, plain));
    const auto& kernels = fftKernels();
    for (int k = 0; k < kernels.count(); ++k) {
        Spectrum atWidth;
        kernels[k](re.data(), im.data(), atWidth.re.data(), atWidth.im.data());
        EXPECT_TRUE(sameBits(atWidth, plain)) << "kernel " << k << " of " << kernels.count();
    }
    const std::vector<float> zeros(kFftLength, 0.0f);
    const Spectrum ofZeros = transform(re, zeros);
    Spectrum ofReal;
    fftOfReal(re.data(), ofReal.re.data(), ofReal.im.data());
    EXPECT_TRUE(sameBits(ofReal, ofZeros));
    Spectrum inPlace;
    inPlace.im = re;
    fftOfReal(inPlace.im.data(), inPlace.re.data(), inPlace.im.data());
    EXPECT_TRUE(sameBits(inPlace, ofZeros));

    for (uint32_t k : {0u, 1u, 2u, 777u, kFftLength / 2, kFftLength - 3}) {
        double sumRe = 0.0;
        double sumIm = 0.0;
        for (uint32_t n = 0; n < kFftLength; ++n) {
            const uint64_t turn = (uint64_t(k) * n) % kFftLength;
            const double angle = kTwoPi * double(turn) / double(kFftLength);
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            sumRe += re[n] * c + im[n] * s;
            sumIm += im[n] * c - re[n] * s;
        }
        // Sums of 2^18 values of size 1 spread like a random walk: about 512.
        EXPECT_NEAR(out.re[k], sumRe * kScale, 1e-6) << "k = " << k;
        EXPECT_NEAR(out.im[k], sumIm * kScale, 1e-6) << "k = " << k;
    }
}

}  // namespace
}  // namespace Orv
