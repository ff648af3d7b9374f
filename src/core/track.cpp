#include "core/track.h"

#include <cmath>

#include "base/audio_format.h"

namespace Orv {

namespace {
// Pi as the nearest 32-bit float; the pan law uses it, so a hard-right pan
// leaves a tiny negative left factor.
constexpr double kPiFloat = double(3.14159265358979323846f);
constexpr double kSampleRateHz = double(kFramesPerSecond);
}  // namespace

Track::Track() : Parametrable(kParameterCount) {
    setParameter(kVolume, 1.0f);
    setParameter(kPan, 0.5f);
}

void Track::onParametersChanged() {
    // The angle is rounded to float before each function, as the pan law is
    // defined on the float angle.
    const double pan = values[kPan];
    const float angle = static_cast<float>(pan * kPiFloat * 0.5);
    leftFactor_ = static_cast<float>(std::cos(double(angle)));
    rightFactor_ = static_cast<float>(std::sin(double(angle)));
}

void Track::setInstrument(std::unique_ptr<Instrument> prototype) {
    // Clones read the prototype's values, so they go before it.
    for (int i = kVoiceCount - 1; i >= 0; --i) {
        voices[i] = VoiceSlot{};
    }
    mono = false;
    for (int i = 1; i < kVoiceCount; ++i) {
        voices[i].instrument = prototype->clone();
    }
    voices[0].instrument = std::move(prototype);
}

void Track::setEffect(uint32_t slot, std::unique_ptr<Effect> effect) {
    effects[slot] = std::move(effect);
}

void Track::noteOn(int32_t note, int32_t velocity) {
    if (!hasInstrument()) {
        return;
    }
    // The slot whose note-on lies furthest back wins, sounding or not; ties go
    // to the lowest index. Never-played slots have counted down from 0.
    int chosen = 0;
    int32_t best = kNoteOnCountdown + 1;
    for (int i = 0; i < activeVoiceCount(); ++i) {
        if (voices[i].countdown < best) {
            chosen = i;
            best = voices[i].countdown;
        }
    }
    const float level = static_cast<float>(double(velocity) / 127.0);
    const float gain = static_cast<float>(double(level) * double(level));
    VoiceSlot& slot = voices[chosen];
    slot.instrument->noteOn(note, gain);
    slot.note = note;
    slot.countdown = kNoteOnCountdown;
}

void Track::noteOff(int32_t note) {
    if (!hasInstrument()) {
        return;
    }
    for (int i = 0; i < activeVoiceCount(); ++i) {
        VoiceSlot& slot = voices[i];
        if (slot.note == note) {
            slot.instrument->gate = false;
            slot.instrument->onNoteOff();
            slot.note = 0;
        }
    }
}

void Track::renderFrame(float* left, float* right) {
    if (!hasInstrument()) {
        return;
    }
    float sum = 0.0f;
    for (int i = 0; i < activeVoiceCount(); ++i) {
        VoiceSlot& slot = voices[i];
        Instrument& voice = *slot.instrument;
        const double progress = voice.glideProgress;
        voice.currentFrequency = static_cast<float>((1.0 - progress) * voice.previousFrequency +
                                                    progress * voice.targetFrequency);
        if (progress < 1.0) {
            const double glideSeconds = voice.values[Instrument::kGlideSeconds];
            voice.glideProgress =
                static_cast<float>(progress + 1.0 / (glideSeconds * kSampleRateHz));
        } else {
            voice.glideProgress = 1.0f;  // also catches NaN
        }
        sum = static_cast<float>(double(sum) + double(voice.renderSample()));
        --slot.countdown;
    }
    for (const auto& effect : effects) {
        if (effect) {
            sum = effect->process(sum);
        }
    }
    const double volume = values[kVolume];
    *left = static_cast<float>(*left + double(leftFactor_) * sum * volume);
    *right = static_cast<float>(*right + double(rightFactor_) * sum * volume);
}

}  // namespace Orv
