#pragma once

// Small signal blocks for designing the drum recordings at their stored rate.
//
// Everything here uses only IEEE basic arithmetic and floor (no sin, exp or
// pow from the maths library), so the tool writes the same bytes with every
// compiler and C library that honours -ffp-contract=off.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orv::Recordings {

// The recordings are stored at half the output rate; the decoder doubles it.
inline constexpr double kStoredRateHz = 22050.0;
inline constexpr double kTwoPi = 6.283185307179586;

// Sine of a phase given in turns. Folds the phase into a quarter turn either
// side of 0 and sums the Taylor series to x^11: error below 6e-8, far under
// the 1/64 step the recordings are quantised to.
inline double sineOfTurns(double phaseTurns) {
  double turns = phaseTurns - std::floor(phaseTurns);  // [0, 1)
  if (turns > 0.75) {
    turns -= 1.0;
  } else if (turns > 0.25) {
    turns = 0.5 - turns;
  }
  const double x = turns * kTwoPi;  // [-pi/2, pi/2]
  const double x2 = x * x;
  return x *
         (1.0 - x2 / 6.0 *
                    (1.0 - x2 / 20.0 * (1.0 - x2 / 42.0 * (1.0 - x2 / 72.0 * (1.0 - x2 / 110.0)))));
}

inline double cosineOfTurns(double phaseTurns) {
  return sineOfTurns(phaseTurns + 0.25);
}

// Running phase in turns for an oscillator whose frequency may change every
// sample (pitch sweeps).
class Phasor {
 public:
  explicit Phasor(double startTurns = 0.0) : phaseTurns(startTurns) {}

  // Returns the phase of this sample, then advances by one sample.
  double next(double frequencyHz) {
    const double current = phaseTurns;
    phaseTurns += frequencyHz / kStoredRateHz;
    phaseTurns -= std::floor(phaseTurns);
    return current;
  }

 private:
  double phaseTurns;
};

class SineOscillator {
 public:
  explicit SineOscillator(double startTurns = 0.0) : phasor(startTurns) {}
  double next(double frequencyHz) { return sineOfTurns(phasor.next(frequencyHz)); }

 private:
  Phasor phasor;
};

// Naive (aliasing) square: at the stored rate its folded-back partials add
// to the inharmonic clang a cymbal wants.
class SquareOscillator {
 public:
  explicit SquareOscillator(double startTurns = 0.0) : phasor(startTurns) {}
  double next(double frequencyHz) { return phasor.next(frequencyHz) < 0.5 ? 1.0 : -1.0; }

 private:
  Phasor phasor;
};

// White noise, uniform in [-1, 1), from a 32-bit xorshift generator. Each
// sound seeds its own source, so the sounds do not depend on one another.
class NoiseSource {
 public:
  explicit NoiseSource(uint32_t seed) : state(seed != 0 ? seed : 1u) {}

  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(static_cast<int32_t>(state)) / 2147483648.0;
  }

 private:
  uint32_t state;
};

// Exponential decay from 1 with the given time constant (the level falls to
// 1/e after timeConstantSeconds), as a one-pole leak per sample.
class DecayEnvelope {
 public:
  explicit DecayEnvelope(double timeConstantSeconds)
      : factorPerSample(1.0 - 1.0 / (timeConstantSeconds * kStoredRateHz)) {}

  // Returns the level of this sample, then decays it by one sample.
  double next() {
    const double current = level;
    level *= factorPerSample;
    return current;
  }

 private:
  double factorPerSample;
  double level = 1.0;
};

// Linear rise from 1/attackSamples at sample 0 to 1 at sample attackSamples - 1.
inline double attackGain(uint32_t sampleIndex, uint32_t attackSamples) {
  return std::min(1.0, static_cast<double>(sampleIndex + 1) / attackSamples);
}

// Linear fade over the last fadeSamples of a sound of soundLength samples,
// reaching 0 just after its last sample; 1 before the fade starts. Linear
// rather than S-shaped so the quietest part of the tail stays short.
inline double fadeOutGain(uint32_t sampleIndex, uint32_t soundLength, uint32_t fadeSamples) {
  const uint32_t fadeStart = soundLength - fadeSamples;
  if (sampleIndex < fadeStart) {
    return 1.0;
  }
  return static_cast<double>(soundLength - sampleIndex) / (fadeSamples + 1);
}

// Second-order section (direct form I) with the usual band-pass and high-pass
// designs from the bilinear transform.
class Biquad {
 public:
  // Band-pass with 0 dB gain at centreHz; q sets the bandwidth.
  static Biquad bandPass(double centreHz, double q) {
    const double w = centreHz / kStoredRateHz;  // turns per sample
    const double alpha = sineOfTurns(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    return Biquad(alpha / a0, 0.0, -alpha / a0, -2.0 * cosineOfTurns(w) / a0, (1.0 - alpha) / a0);
  }

  static Biquad highPass(double cutoffHz, double q) {
    const double w = cutoffHz / kStoredRateHz;
    const double cosine = cosineOfTurns(w);
    const double alpha = sineOfTurns(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double b = (1.0 + cosine) / 2.0 / a0;
    return Biquad(b, -2.0 * b, b, -2.0 * cosine / a0, (1.0 - alpha) / a0);
  }

  double process(double input) {
    const double output = b0 * input + b1 * input1 + b2 * input2 - a1 * output1 - a2 * output2;
    input2 = input1;
    input1 = input;
    output2 = output1;
    output1 = output;
    return output;
  }

 private:
  Biquad(double b0In, double b1In, double b2In, double a1In, double a2In)
      : b0(b0In), b1(b1In), b2(b2In), a1(a1In), a2(a2In) {}

  double b0, b1, b2, a1, a2;  // normalised coefficients, a0 = 1
  double input1 = 0.0, input2 = 0.0, output1 = 0.0, output2 = 0.0;
};

// Odd soft clipper: near-linear for small inputs, flat at +-1 from |x| = 3 on
// (a rational tanh-like curve whose slope reaches 0 exactly there).
inline double softClip(double x) {
  const double clamped = std::clamp(x, -3.0, 3.0);
  const double square = clamped * clamped;
  return clamped * (27.0 + square) / (27.0 + 9.0 * square);
}

}  // namespace Orv::Recordings
