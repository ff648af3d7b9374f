#include "samples/fft.h"

#include <algorithm>
#include <cmath>
#include <memory>


namespace Orv {

namespace {

// 2 pi rounded to float, used as a double: the twiddle angles start from it.
constexpr double kTwoPiFloat = double(6.28318530717958647692f);
constexpr double kOutputScale = 0x1p-18;  // 1 / kFftLength
static_assert(double(kFftLength) * kOutputScale == 1.0);

// Stages whose blocks hold at most kChunk points run chunk by chunk: all of
// them over one chunk (2 x 8 KiB of floats, held in the level-1 cache)
// before the next chunk. The later stages each run over the whole array.
constexpr uint32_t kChunkLog2 = 11;
constexpr uint32_t kChunk = 1u << kChunkLog2;
static_assert(kChunkLog2 < kFftLengthLog2);

// Twiddle factors computed at a time in the later stages: within a stage
// every block restarts the same recurrence, so the factors are the same for
// every block and are computed once per stage, in runs of this many, each
// run then applied to every block.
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

// The twiddle factors of one stage, cos(n theta) and -sin(n theta) for
// n = 0, 1, ...: a Chebyshev recurrence in double, seeded one and two steps
// back so that the first factor is cos(0), -sin(0).
class TwiddleRecurrence {
public:
    explicit TwiddleRecurrence(uint32_t blockSize) {
        const double theta = kTwoPiFloat / double(blockSize);
        w = 2.0 * std::cos(theta);
        ar1 = std::cos(theta);
        ar2 = std::cos(2.0 * theta);
        ai1 = std::sin(theta);
        ai2 = std::sin(2.0 * theta);
    }

    void fill(double* ar, double* ai, uint32_t count) {
        for (uint32_t t = 0; t < count; ++t) {
            const double ar0 = w * ar1 - ar2;
            ar2 = ar1;
            ar1 = ar0;
            const double ai0 = w * ai1 - ai2;
            ai2 = ai1;
            ai1 = ai0;
            ar[t] = ar0;
            ai[t] = ai0;
        }
    }

private:
    double w;
    double ar1;  // the factors one and two steps back
    double ar2;
    double ai1;
    double ai2;
};

// The factors of the chunked stages, each stage's from the start of its
// recurrence: the stage whose partners lie half apart at offset half - 1.
struct ChunkTwiddles {
    double ar[kChunk - 1];
    double ai[kChunk - 1];

    ChunkTwiddles() {
        for (uint32_t half = 1; half < kChunk; half *= 2) {
            TwiddleRecurrence(2 * half).fill(ar + half - 1, ai + half - 1, half);
        }
    }
};

// The butterflies of positions j = first + t and k = j + half for t in
// 0..count-1, with the factor cos - i sin given as (ar[t], ai[t]). Plain code
// that the compiler turns into vector code of the width its caller's target
// allows.
[[gnu::always_inline]] inline void butterflies(float* __restrict re, float* __restrict im,
                                               uint32_t first, uint32_t half,
                                               const double* __restrict ar,
                                               const double* __restrict ai, uint32_t count) {
    float* __restrict reJ = re + first;
    float* __restrict imJ = im + first;
    float* __restrict reK = re + first + half;
    float* __restrict imK = im + first + half;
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

// The stages over the bit-reversed points in re and im, and the scaling.
// Butterflies of one stage are independent, so running the early stages
// chunk by chunk changes no result.
[[gnu::always_inline]] inline void stages(float* re, float* im, const ChunkTwiddles& early) {
    for (uint32_t chunk = 0; chunk < kFftLength; chunk += kChunk) {
        for (uint32_t half = 1; half < kChunk; half *= 2) {
            for (uint32_t i = chunk; i < chunk + kChunk; i += 2 * half) {
                butterflies(re, im, i, half, early.ar + half - 1, early.ai + half - 1, half);
            }
        }
    }

    double ar[kTwiddleRun];
    double ai[kTwiddleRun];
    for (uint32_t half = kChunk; half < kFftLength; half *= 2) {
        TwiddleRecurrence twiddles(2 * half);
        for (uint32_t n0 = 0; n0 < half; n0 += kTwiddleRun) {
            const uint32_t count = std::min(kTwiddleRun, half - n0);
            twiddles.fill(ar, ai, count);
            for (uint32_t i = 0; i < kFftLength; i += 2 * half) {
                butterflies(re, im, i + n0, half, ar, ai, count);
            }
        }
    }

    for (uint32_t k = 0; k < kFftLength; ++k) {
        re[k] = static_cast<float>(double(re[k]) * kOutputScale);
        im[k] = static_cast<float>(double(im[k]) * kOutputScale);
    }
}

// out[reverseIndexBits(i)] = in[i] for every i, tile by tile. With i made of
// high bits a, middle bits b and low bits c (kTileLog2 each at the ends),
// its reverse is reverse(c), reverse(b), reverse(a): a tile of the points
// with one b is read a cache line (one a, every c) at a time into a buffer
// and written a cache line (one c, every a) at a time. Scattering point by
// point instead would touch a new line at power-of-two strides, which share
// cache sets, at every point.
void bitReversedCopy(const float* in, float* out) {
    constexpr uint32_t kTileLog2 = 4;
    constexpr uint32_t kTile = 1u << kTileLog2;
    constexpr uint32_t kHighShift = kFftLengthLog2 - kTileLog2;
    static_assert(2 * kTileLog2 <= kFftLengthLog2);
    uint32_t reversedLow[kTile];  // c with its kTileLog2 bits reversed
    for (uint32_t c = 0; c < kTile; ++c) {
        reversedLow[c] = reverseIndexBits(c << kHighShift);
    }
    float tile[kTile][kTile];
    for (uint32_t middle = 0; middle < (kFftLength >> kTileLog2); middle += kTile) {
        const uint32_t reversedMiddle = reverseIndexBits(middle);
        for (uint32_t a = 0; a < kTile; ++a) {
            const float* row = in + (a << kHighShift) + middle;
            for (uint32_t c = 0; c < kTile; ++c) {
                tile[c][reversedLow[a]] = row[c];
            }
        }
        for (uint32_t c = 0; c < kTile; ++c) {
            float* row = out + (reversedLow[c] << kHighShift) + reversedMiddle;
            for (uint32_t a = 0; a < kTile; ++a) {
                row[a] = tile[c][a];
            }
        }
    }
}

// The whole transform, one kernel for each lane type: the butterflies are
// plain code that the compiler turns into vector code of the width the
// kernel's target allows (V itself is not used), so every kernel does the
// same operations in the same order.
template <typename V>
struct Transform {
    ORVALY_LANES_INLINE static void run(const float* inRe, const float* inIm, float* outRe,
                                        float* outIm) {
        bitReversedCopy(inRe, outRe);
        if (inIm != nullptr) {
            bitReversedCopy(inIm, outIm);
        } else {
            std::fill(outIm, outIm + kFftLength, 0.0f);
        }
        // Start-up work, not rendering: 32 KiB, too much for some threads' stacks.
        const auto early = std::make_unique<ChunkTwiddles>();
        stages(outRe, outIm, *early);
    }
};

}  // namespace

// Decided once: the processor does not change while the program runs.
const Lanes::KernelList<FftKernel>& fftKernels() {
    static const auto list = Lanes::KernelList<FftKernel>::of<Transform>();
    return list;
}

void fft(const float* inRe, const float* inIm, float* outRe, float* outIm) {
    fftKernels().widest()(inRe, inIm, outRe, outIm);
}

void fftOfReal(const float* inRe, float* outRe, float* outIm) {
    fftKernels().widest()(inRe, nullptr, outRe, outIm);
}

}  // namespace Orv
