#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/instrument.h"

namespace Orv {
struct Sample;
}

namespace Orv::Instruments {

// Plays one bank sample at a speed set by the voice's frequency, with linear
// interpolation between stored values, once per note or looped, shaped by a
// linear attack-decay-sustain-release envelope.
class Sampler : public Instrument {
public:
    enum Parameter : uint32_t {
        kAttackSeconds = kTuneSemitones + 1,  // time to rise from 0 to 1
        kDecaySeconds,                        // time to fall from 1 to the sustain level
        kSustainLevel,                        // 0 to 1; also sets the release slope
        kReleaseSeconds,                      // time to fall from the sustain level to 0
        kParameterCount,
    };
    static_assert(uint32_t{kParameterCount} == uint32_t{kInstrumentParameterCount});
    // The parameters as a set-up names them, by index: the instrument's two,
    // then the envelope's.
    static constexpr std::array<std::string_view, kParameterCount> kParameterNames = {
        "glide_seconds",  "tune_semitones", "attack_seconds",
        "decay_seconds",  "sustain_level",  "release_seconds"};

    enum EnvelopeState : int32_t { kIdle, kAttack, kDecay, kSustain, kRelease };

    // bankSample belongs to the bank and must outlive the voice; looped
    // repeats the wave, otherwise each note plays it once.
    Sampler(const Sample* bankSample, bool looped);

    float renderSample() override;
    std::unique_ptr<Instrument> clone() const override;
    void onNoteOn() override;
    void onNoteOff() override;
    void silence() override;
    void addBlock(float* sum, uint32_t frames) override;
    // The voices side by side, a few at a time, so that their chains overlap.
    void addBlocks(Instrument* const* voices, float* const* sums, int count,
                   uint32_t frames) override;
    // Idle, or at or beyond the end of its sample: silent until a note-on.
    bool isSilent() const override;

    const Sample* sample;
    float position = 0.0f;  // read position in sample->data, in values
    bool loop;              // true: the wave repeats; false: once per note
    int32_t envelopeState = kIdle;
    float envelopeLevel = 0.0f;

private:
    Sampler(const Sampler& prototype, CloneTag cloneTag);
};

}  // namespace Orv::Instruments
