/*
 * Gives every instrument its shared base: glide time and tuning default to zero, and a clone is
 * built from its prototype's parameters and glide flag. The default block loop calls renderSample
 * once per frame, and noteOn sets the equal-tempered pitch.
 */
#include "core/instrument.h"

#include <cmath>

namespace Orv {

Instrument::Instrument() : Parametrable(kInstrumentParameterCount) {
    setParameter(kGlideSeconds, 0.0f);
    setParameter(kTuneSemitones, 0.0f);
}

Instrument::Instrument(const Instrument& prototype, CloneTag)
    : Parametrable(prototype, SharedTag{}), glide(prototype.glide) {}

void Instrument::addBlock(float* sum, uint32_t frames) {
    for (uint32_t n = 0; n < frames; ++n) {
        sum[n] = static_cast<float>(double(sum[n]) + double(renderSample()));
    }
}

void Instrument::addBlocks(Instrument* const* voices, float* const* sums, int count,
                           uint32_t frames) {
    for (int v = 0; v < count; ++v) {
        voices[v]->addBlock(sums[v], frames);
    }
}

void Instrument::noteOn(int32_t note, float noteGain) {
    // Note 69 is 440 Hz: with tune 0, note 81 gives exponent 1 and so 880 Hz.
    const float exponent =
        static_cast<float>((double(note - 69) + double(values[kTuneSemitones])) / 12.0);
    previousFrequency = currentFrequency;
    const float ratio = static_cast<float>(std::pow(2.0, double(exponent)));
    targetFrequency = static_cast<float>(double(ratio) * 440.0);
    gain = noteGain;
    glideProgress = glide ? 0.0f : 1.0f;
    gate = true;
    onNoteOn();
}

}  // namespace Orv
