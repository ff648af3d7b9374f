#pragma once

#include <array>
#include <cstdint>

#include "base/lanes.h"
#include "samples/fft.h"

namespace Orv {

// The pad is one transform length long; its spectrum has half as many bins,
// bin j standing for j * 2^-18 of the sample rate (j * 0.168 Hz).
constexpr uint32_t kPadLength = kFftLength;
constexpr uint32_t kPadBinCount = kPadLength / 2;
// Harmonics 1 to 511 of 55 Hz; entry 0 of the amplitude table is unused.
constexpr uint32_t kPadHarmonicTableSize = 512;
constexpr double kPadFundamentalHz = 55.0;

// Beyond this squared distance from a harmonic's centre (about 3.84
// bandwidths) its Gaussian is taken as 0 and the bin is left unchanged.
constexpr float kPadProfileCutoff = 14.71280574798584f;

// Entry h: 1/h for odd h, 2/h for even h; entry 0 is 0.
std::array<float, kPadHarmonicTableSize> padHarmonicAmplitudes();

// The bandwidth setting in the forms the profile uses.
struct PadBandwidth {
    float octaves;         // bandwidthCents / 1200
    float ratio;           // 2^octaves: the band's upper edge over its centre
    double hzPerHarmonic;  // (ratio - 1) * 55: harmonic h is h times this wide, in Hz
};
PadBandwidth padBandwidth(float bandwidthCents);

// One harmonic's Gaussian band.
struct PadHarmonic {
    float amplitude;
    float bandwidth;  // width as a fraction of twice the sample rate
    float centre;     // h * 55 Hz as a fraction of the sample rate
};
PadHarmonic padHarmonic(uint32_t harmonic, float amplitude, double hzPerHarmonic);

// Squared distance of bin from the harmonic's centre, in bandwidths, exactly as
// the profile rounds it.
float padBinDistanceSquared(const PadHarmonic& harmonic, uint32_t bin);

// Bins [first, end) whose distance passes the cut-off test; empty when the
// band lies wholly above the last bin.
struct BinRange {
    uint32_t first;
    uint32_t end;
};
BinRange padHarmonicBand(const PadHarmonic& harmonic);

// out[t] = exp(-distancesSquared[t]) rounded to float, bit for bit as the C
// library's double exp rounded to float, for the distances the profile takes
// (a polynomial for most, the library where that could round the other
// way); for every vector width this processor runs, widest first.
using PadExponentialsKernel = void (*)(const float* distancesSquared, float* out,
                                       uint32_t count);
const Lanes::KernelList<PadExponentialsKernel>& padProfileExponentialsKernels();

// Adds the harmonic's profile, times its amplitude, to kPadBinCount
// magnitudes. Visits only the bins of padHarmonicBand: elsewhere the profile
// is 0, and adding 0 leaves a float unchanged.
// Runs the widest of addPadHarmonicKernels, which all give the same bits.
void addPadHarmonic(float* magnitudes, const PadHarmonic& harmonic);
using PadHarmonicKernel = void (*)(float* magnitudes, const PadHarmonic& harmonic);
const Lanes::KernelList<PadHarmonicKernel>& addPadHarmonicKernels();

}  // namespace Orv
