#include "instruments/sampler.h"

#include <cmath>

#include "base/audio_format.h"
#include "samples/sample_bank.h"

namespace Orv::Instruments {

namespace {

constexpr double kSampleRateHz = double(kFramesPerSecond);
// A releasing voice at or below this level is finished.
constexpr float kSilentLevel = 0.0001f;
constexpr float kDefaultEnvelopeSeconds = 0.001f;

// The read position truncated toward zero, as an unsigned index. A position
// outside the int32_t range, or NaN, maps to 2^31, past the end of any sample
// the bank holds, so such a voice stays silent instead of reading elsewhere.
uint32_t truncatedIndex(float position) {
    if (position > -2147483648.0f && position < 2147483648.0f) {
        return static_cast<uint32_t>(static_cast<int32_t>(position));
    }
    return 0x80000000u;
}

}  // namespace

Sampler::Sampler(const Sample* bankSample, bool looped) : sample(bankSample), loop(looped) {
    setParameter(kAttackSeconds, kDefaultEnvelopeSeconds);
    setParameter(kDecaySeconds, kDefaultEnvelopeSeconds);
    setParameter(kSustainLevel, 1.0f);
    setParameter(kReleaseSeconds, kDefaultEnvelopeSeconds);
}

Sampler::Sampler(const Sampler& prototype, CloneTag cloneTag)
    : Instrument(prototype, cloneTag), sample(prototype.sample), loop(prototype.loop) {}

std::unique_ptr<Instrument> Sampler::clone() const {
    return std::unique_ptr<Instrument>(new Sampler(*this, CloneTag{}));
}

void Sampler::onNoteOn() {
    // A looped voice runs on in phase from its previous note.
    if (!loop) {
        position = 0.0f;
    }
    // The attack rises from the current level, without a jump to 0.
    envelopeState = kAttack;
}

void Sampler::onNoteOff() {
    if (envelopeState != kIdle) {
        envelopeState = kRelease;
    }
}

float Sampler::renderSample() {
    if (envelopeState == kIdle) {
        return 0.0f;
    }
    const uint32_t length = sample->length;
    const float* data = sample->data.get();
    const uint32_t i = truncatedIndex(position);
    if (i >= length) {
        // Past the end of a one-shot sample: silent, with the envelope frozen.
        return 0.0f;
    }

    // A looped wave interpolates its last value toward its first, a one-shot
    // wave toward 0.
    const double fraction = double(position) - std::floor(double(position));
    const uint32_t nextIndex = (i + 1 == length) ? 0 : i + 1;
    const double a = data[i];
    const double b = (loop || i + 1 < length) ? double(data[nextIndex]) : 0.0;
    const float value =
        static_cast<float>(((1.0 - fraction) * a + fraction * b) * double(envelopeLevel));

    // Step per frame: 2 * frequency / root frequency values.
    const double frequencyHz = currentFrequency;
    position = static_cast<float>((frequencyHz + frequencyHz) / double(sample->rootFrequency) +
                                  double(position));
    if (loop && truncatedIndex(position) >= length) {
        // Once only: a step longer than the sample leaves the position past
        // the end, and the voice silent.
        position = static_cast<float>(double(position) - double(length));
    }

    stepEnvelope();
    return static_cast<float>(double(gain) * double(value));
}

bool Sampler::isSilent() const {
    return envelopeState == kIdle || truncatedIndex(position) >= sample->length;
}

void Sampler::addBlock(float* sum, uint32_t frames) {
    // renderSample frame by frame, with the voice's state in locals and what
    // stays fixed within the block (the step, the envelope's slopes) computed
    // once, by the same expressions. Silence, once reached, lasts until the
    // next note-on: the loop ends there.
    const uint32_t length = sample->length;
    const float* data = sample->data.get();
    const double frequencyHz = currentFrequency;
    const double step = (frequencyHz + frequencyHz) / double(sample->rootFrequency);
    const double sustainLevel = values[kSustainLevel];
    const float sustainValue = values[kSustainLevel];
    const double attackStep = 1.0 / (double(values[kAttackSeconds]) * kSampleRateHz);
    const double decayStep = (1.0 - sustainLevel) / (double(values[kDecaySeconds]) * kSampleRateHz);
    const double releaseStep = sustainLevel / (double(values[kReleaseSeconds]) * kSampleRateHz);
    const double voiceGain = gain;
    const bool looped = loop;
    const bool gateOpen = gate;
    float pos = position;
    int32_t state = envelopeState;
    float level = envelopeLevel;
    for (uint32_t n = 0; n < frames && state != kIdle; ++n) {
        const uint32_t i = truncatedIndex(pos);
        if (i >= length) {
            break;
        }
        // For a positive position below 2^31 the floor is the truncation.
        const double whole = pos > 0.0f ? double(i) : std::floor(double(pos));
        const double fraction = double(pos) - whole;
        const uint32_t nextIndex = (i + 1 == length) ? 0 : i + 1;
        const double a = data[i];
        const double b = (looped || i + 1 < length) ? double(data[nextIndex]) : 0.0;
        const float value =
            static_cast<float>(((1.0 - fraction) * a + fraction * b) * double(level));

        pos = static_cast<float>(step + double(pos));
        if (looped && truncatedIndex(pos) >= length) {
            pos = static_cast<float>(double(pos) - double(length));
        }

        switch (state) {
            case kAttack:
                level = static_cast<float>(double(level) + attackStep);
                if (level >= 1.0f) {
                    level = 1.0f;
                    state = kDecay;
                }
                break;
            case kDecay:
                level = static_cast<float>(double(level) - decayStep);
                if (level <= sustainValue) {
                    level = sustainValue;
                    state = kSustain;
                }
                break;
            case kSustain:
                if (!gateOpen) {
                    state = kRelease;
                }
                break;
            case kRelease:
                level = static_cast<float>(double(level) - releaseStep);
                if (level <= kSilentLevel) {
                    level = 0.0f;
                    state = kIdle;
                }
                break;
            default: break;
        }
        sum[n] = static_cast<float>(double(sum[n]) +
                                    double(static_cast<float>(voiceGain * double(value))));
    }
    position = pos;
    envelopeState = state;
    envelopeLevel = level;
}

void Sampler::stepEnvelope() {
    // The slopes come from the nominal levels (1, the sustain level), not from
    // the level a stage starts at. Every test is false for a NaN level, which
    // then keeps its state.
    const double sustainLevel = values[kSustainLevel];
    switch (envelopeState) {
        case kAttack: {
            const double step = 1.0 / (double(values[kAttackSeconds]) * kSampleRateHz);
            envelopeLevel = static_cast<float>(double(envelopeLevel) + step);
            if (envelopeLevel >= 1.0f) {
                envelopeLevel = 1.0f;
                envelopeState = kDecay;
            }
            break;
        }
        case kDecay: {
            const double step =
                (1.0 - sustainLevel) / (double(values[kDecaySeconds]) * kSampleRateHz);
            envelopeLevel = static_cast<float>(double(envelopeLevel) - step);
            if (envelopeLevel <= values[kSustainLevel]) {
                envelopeLevel = values[kSustainLevel];
                envelopeState = kSustain;
            }
            break;
        }
        case kSustain:
            if (!gate) {
                envelopeState = kRelease;
            }
            break;
        case kRelease: {
            const double step = sustainLevel / (double(values[kReleaseSeconds]) * kSampleRateHz);
            envelopeLevel = static_cast<float>(double(envelopeLevel) - step);
            if (envelopeLevel <= kSilentLevel) {
                envelopeLevel = 0.0f;
                envelopeState = kIdle;
            }
            break;
        }
        default: break;
    }
}

}  // namespace Orv::Instruments
