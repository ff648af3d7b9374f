#include "recordings/drum_synth.h"

#include <vector>

#include "recordings/difference_encoder.h"
#include "recordings/synth_blocks.h"
#include "samples/recordings_layout.h"

namespace Orv::Recordings {

namespace {

// Waveform levels are in decoded-value units: -64 is the bottom of the range
// (-128/127 once decoded), 60 its top (120/127).
constexpr double kFullNegative = -kLowestValue;
constexpr double kFullPositive = kHighestValue;

// Soft clip, then scale each half to its own limit so the sound may use the
// whole asymmetric range.
double toLevel(double drivenSignal) {
  const double clipped = softClip(drivenSignal);
  return clipped * (clipped < 0.0 ? kFullNegative : kFullPositive);
}

// Kick: a sine swept from 190 Hz down to 48 Hz, driven into the clipper for
// punch, with a short high-passed noise click on top. The first swing is
// negative and reaches the bottom of the range; later swings fill the top.
std::vector<double> kickWaveform(uint32_t soundLength) {
  constexpr double kStartHz = 190.0;
  constexpr double kEndHz = 48.0;
  constexpr double kDrive = 3.2;
  constexpr double kClickLevel = 0.5;
  constexpr uint32_t kAttackSamples = 12;  // 0.5 ms
  constexpr uint32_t kFadeSamples = 882;   // 40 ms

  SineOscillator body(0.5);
  DecayEnvelope pitch(0.030);
  DecayEnvelope amplitude(0.075);
  DecayEnvelope click(0.0015);
  NoiseSource noise(0x6b1c4d01u);
  Biquad clickFilter = Biquad::highPass(2500.0, 0.7);

  std::vector<double> waveform(soundLength);
  for (uint32_t i = 0; i < soundLength; ++i) {
    const double frequencyHz = kEndHz + (kStartHz - kEndHz) * pitch.next();
    const double tone = body.next(frequencyHz) * amplitude.next() * attackGain(i, kAttackSamples);
    const double snap = clickFilter.process(noise.next()) * click.next() * kClickLevel;
    waveform[i] = toLevel(kDrive * (tone + snap)) * fadeOutGain(i, soundLength, kFadeSamples);
  }
  return waveform;
}

// Snare: a short pitched body (a drop onto 185 Hz plus an inharmonic 330 Hz
// partial) under high-passed noise with a presence band around 5 kHz; the
// noise outlasts the body, which gives the crack its rattle.
std::vector<double> snareWaveform(uint32_t onset, uint32_t soundLength) {
  constexpr double kBodyHz = 185.0;
  constexpr double kBodyDropHz = 45.0;
  constexpr double kOvertoneHz = 330.0;
  constexpr double kBodyLevel = 0.55;
  constexpr double kNoiseLevel = 0.75;
  constexpr double kPeakLevel = 42.0;
  constexpr uint32_t kAttackSamples = 6;
  constexpr uint32_t kFadeSamples = 220;  // 10 ms

  SineOscillator body;
  SineOscillator overtone;
  DecayEnvelope bodyDrop(0.010);
  DecayEnvelope bodyAmplitude(0.040);
  DecayEnvelope noiseAmplitude(0.050);
  DecayEnvelope noiseBurst(0.004);
  NoiseSource noise(0x2f9e3a57u);
  Biquad noiseHighPass = Biquad::highPass(1200.0, 0.7);
  Biquad presence = Biquad::bandPass(5000.0, 1.2);

  std::vector<double> waveform(soundLength, 0.0);
  for (uint32_t i = onset; i < soundLength; ++i) {
    const uint32_t t = i - onset;
    const double bodyEnvelope = bodyAmplitude.next();
    const double tone =
        body.next(kBodyHz + kBodyDropHz * bodyDrop.next()) + 0.5 * overtone.next(kOvertoneHz);
    const double white = noiseHighPass.process(noise.next());
    const double hiss = white + 0.8 * presence.process(white);
    const double noiseEnvelope = noiseAmplitude.next() + 0.6 * noiseBurst.next();
    const double mix = kBodyLevel * tone * bodyEnvelope + kNoiseLevel * hiss * noiseEnvelope;
    waveform[i] = kPeakLevel * softClip(mix) * attackGain(t, kAttackSamples) *
                  fadeOutGain(i, soundLength, kFadeSamples);
  }
  return waveform;
}

// Closed hat: white noise high-passed at 7 kHz with a resonance near 9 kHz,
// decaying fast. The envelope runs from the opening's spike at value 2.
std::vector<double> hatWaveform(uint32_t soundLength) {
  constexpr uint32_t kOnset = 2;
  constexpr double kPeakLevel = 44.0;
  constexpr uint32_t kFadeSamples = 110;  // 5 ms

  DecayEnvelope amplitude(0.014);
  NoiseSource noise(0x91d3c7e5u);
  Biquad highPass = Biquad::highPass(7000.0, 0.7);
  Biquad sheen = Biquad::bandPass(9000.0, 2.0);

  std::vector<double> waveform(soundLength, 0.0);
  for (uint32_t i = kOnset; i < soundLength; ++i) {
    const double white = highPass.process(noise.next());
    const double bright = white + 0.7 * sheen.process(white);
    waveform[i] = kPeakLevel * softClip(bright * amplitude.next()) *
                  fadeOutGain(i, soundLength, kFadeSamples);
  }
  return waveform;
}

// Crash: six detuned square oscillators at inharmonic ratios (a metallic
// clang) high-passed and mixed with bright noise; a fast splash over a slow
// wash that rings out over most of a second.
std::vector<double> crashWaveform(uint32_t soundLength) {
  constexpr std::array<double, 6> kClangHz = {587.0, 845.0, 1031.0, 1283.0, 1660.0, 2079.0};
  constexpr double kPeakLevel = 50.0;
  constexpr uint32_t kFadeSamples = 441;  // 20 ms

  std::array<SquareOscillator, 6> clang = {SquareOscillator(0.00), SquareOscillator(0.17),
                                           SquareOscillator(0.41), SquareOscillator(0.63),
                                           SquareOscillator(0.29), SquareOscillator(0.86)};
  DecayEnvelope splash(0.040);
  DecayEnvelope wash(0.300);
  NoiseSource noise(0x5ac0ffeeu);
  Biquad clangHighPass = Biquad::highPass(4000.0, 0.7);
  Biquad noiseHighPass = Biquad::highPass(3000.0, 0.7);
  Biquad shimmer = Biquad::bandPass(7500.0, 1.5);

  std::vector<double> waveform(soundLength);
  for (uint32_t i = 0; i < soundLength; ++i) {
    double metal = 0.0;
    for (size_t k = 0; k < clang.size(); ++k) {
      metal += clang[k].next(kClangHz[k]);
    }
    const double ring = clangHighPass.process(metal / clang.size());
    const double hiss = noiseHighPass.process(noise.next());
    const double bright = 0.6 * ring + 0.7 * hiss + 0.6 * shimmer.process(hiss);
    const double envelope = 0.45 * splash.next() + 0.55 * wash.next();
    waveform[i] =
        kPeakLevel * softClip(bright * envelope) * fadeOutGain(i, soundLength, kFadeSamples);
  }
  return waveform;
}

void append(std::vector<uint8_t>& out, const BlockRecipe& recipe) {
  const std::vector<uint8_t> block = encodeBlock(recipe);
  out.insert(out.end(), block.begin(), block.end());
}

}  // namespace

std::vector<uint8_t> synthesizeRecordings() {
  // Opening bytes: the first values of each transient, kept verbatim.
  static constexpr int8_t kKickOpening[] = {-2, 2, 0, -2, 8, -12, 4, 10};
  static constexpr int8_t kHatOpening[] = {0, 0, 60, -116, 66, -20};
  static constexpr int8_t kCrashOpening[] = {10, -10, -16, 22, -26, 44};
  // The snare speaks after 20 silent values (just under 1 ms at the output rate).
  static constexpr int8_t kSnarePreDelay[20] = {};

  // Sound lengths in stored values; the rest of each block is silence.
  const std::vector<double> kick = kickWaveform(5024);
  const std::vector<double> snare = snareWaveform(20, 4107);
  const std::vector<double> hat = hatWaveform(1151);
  const std::vector<double> crash = crashWaveform(19055);

  std::vector<uint8_t> bytes;
  bytes.reserve(kRecordingBytes);
  append(bytes, {kKickOpening, kick, kRecordingBlocks[0].lengthBytes});
  append(bytes, {kSnarePreDelay, snare, kRecordingBlocks[1].lengthBytes});
  append(bytes, {kHatOpening, hat, kRecordingBlocks[2].lengthBytes});
  append(bytes, {kCrashOpening, crash, kRecordingBlocks[3].lengthBytes});
  return bytes;
}

}  // namespace Orv::Recordings
