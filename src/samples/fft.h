#pragma once

#include <cstdint>

#include "base/lanes.h"

namespace Orv {

// The one transform length the pad needs.
constexpr uint32_t kFftLengthLog2 = 18;
constexpr uint32_t kFftLength = 1u << kFftLengthLog2;

// Iterative radix-2 decimation-in-time transform of kFftLength points with the
// negative exponent, divided by kFftLength:
//   out[k] = 2^-18 * sum over n of in[n] * (cos(2 pi k n / N) - i sin(2 pi k n / N)).
// Every butterfly result is stored as float; the twiddle factors come from a
// double-precision recurrence restarted at each block, never from sin/cos per
// butterfly. Reads all of inRe and inIm, writes all of outRe and outIm; the
// outputs must not overlap the inputs.
void fft(const float* inRe, const float* inIm, float* outRe, float* outIm);

// fft with an imaginary input of all zeros, without reading one. outIm may
// be inRe: the input is read before outIm is written.
void fftOfReal(const float* inRe, float* outRe, float* outIm);

// The transform for every vector width this processor runs, widest first
// (fft and fftOfReal run the widest); each gives the same bits. A null inIm
// stands for an imaginary input of all zeros, as in fftOfReal.
using FftKernel = void (*)(const float* inRe, const float* inIm, float* outRe, float* outIm);
const Lanes::KernelList<FftKernel>& fftKernels();

}  // namespace Orv
