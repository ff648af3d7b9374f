#include "instruments/sampler.h"

#include <cmath>
#include <utility>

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

// What stays fixed for a voice while its frequency, gain, gate and the
// parameters do: where it reads, how far it steps, its envelope's slopes.
struct VoiceSetup {
    const float* data;
    uint32_t length;  // in values
    bool looped;
    bool gateOpen;
    double readStep;  // values per frame: 2 * frequency / root frequency
    // Level per frame. The slopes come from the nominal levels (1, the
    // sustain level), not from the level a stage starts at.
    double attackStep;
    double decayStep;
    double releaseStep;
    float sustainLevel;
    double gain;
};

// What a voice moves frame by frame.
struct VoiceMotion {
    float position;  // in values
    uint32_t index;  // truncatedIndex(position), kept along with it
    int32_t envelopeState;
    float envelopeLevel;
};

VoiceSetup setupOf(const Sampler& voice) {
    const double frequencyHz = voice.currentFrequency;
    const double sustainLevel = voice.values[Sampler::kSustainLevel];
    return VoiceSetup{
        .data = voice.sample->data.get(),
        .length = voice.sample->length,
        .looped = voice.loop,
        .gateOpen = voice.gate,
        .readStep = (frequencyHz + frequencyHz) / double(voice.sample->rootFrequency),
        .attackStep = 1.0 / (double(voice.values[Sampler::kAttackSeconds]) * kSampleRateHz),
        .decayStep =
            (1.0 - sustainLevel) / (double(voice.values[Sampler::kDecaySeconds]) * kSampleRateHz),
        .releaseStep =
            sustainLevel / (double(voice.values[Sampler::kReleaseSeconds]) * kSampleRateHz),
        .sustainLevel = voice.values[Sampler::kSustainLevel],
        .gain = voice.gain,
    };
}

VoiceMotion motionOf(const Sampler& voice) {
    return VoiceMotion{voice.position, truncatedIndex(voice.position), voice.envelopeState,
                       voice.envelopeLevel};
}

void store(const VoiceMotion& motion, Sampler& voice) {
    voice.position = motion.position;
    voice.envelopeState = motion.envelopeState;
    voice.envelopeLevel = motion.envelopeLevel;
}

// The envelope's step after a frame. Every test is false for a NaN level,
// which then keeps its state.
[[gnu::always_inline]] inline void stepEnvelope(const VoiceSetup& setup, VoiceMotion& motion) {
    float& level = motion.envelopeLevel;
    switch (motion.envelopeState) {
        case Sampler::kAttack:
            level = static_cast<float>(double(level) + setup.attackStep);
            if (level >= 1.0f) {
                level = 1.0f;
                motion.envelopeState = Sampler::kDecay;
            }
            break;
        case Sampler::kDecay:
            level = static_cast<float>(double(level) - setup.decayStep);
            if (level <= setup.sustainLevel) {
                level = setup.sustainLevel;
                motion.envelopeState = Sampler::kSustain;
            }
            break;
        case Sampler::kSustain:
            if (!setup.gateOpen) {
                motion.envelopeState = Sampler::kRelease;
            }
            break;
        case Sampler::kRelease:
            level = static_cast<float>(double(level) - setup.releaseStep);
            if (level <= kSilentLevel) {
                level = 0.0f;
                motion.envelopeState = Sampler::kIdle;
            }
            break;
        default: break;
    }
}

// One frame of a voice: its sample, gain applied and rounded to float, into
// output, and the voice advanced. False, with nothing changed, when the
// voice is silent: idle, or at or beyond the end of a one-shot sample (the
// envelope then stays frozen), which lasts until the next note-on. Inlined
// into each voice's place in the side-by-side loop, so that the voices' state
// stays in registers.
[[gnu::always_inline]] inline bool renderFrame(const VoiceSetup& setup, VoiceMotion& motion,
                                               float& output) {
    if (motion.envelopeState == Sampler::kIdle) {
        return false;
    }
    const float position = motion.position;
    const uint32_t i = motion.index;
    if (i >= setup.length) {
        return false;
    }

    // A looped wave interpolates its last value toward its first, a one-shot
    // wave toward 0. For a positive position below 2^31 the floor is the
    // truncation.
    const double whole = position > 0.0f ? double(i) : std::floor(double(position));
    const double fraction = double(position) - whole;
    const uint32_t nextIndex = (i + 1 == setup.length) ? 0 : i + 1;
    const double a = setup.data[i];
    const double b = (setup.looped || i + 1 < setup.length) ? double(setup.data[nextIndex]) : 0.0;
    const float value =
        static_cast<float>(((1.0 - fraction) * a + fraction * b) * double(motion.envelopeLevel));

    float next = static_cast<float>(setup.readStep + double(position));
    uint32_t steppedIndex = truncatedIndex(next);
    if (setup.looped && steppedIndex >= setup.length) {
        // Once only: a step longer than the sample leaves the position past
        // the end, and the voice silent.
        next = static_cast<float>(double(next) - double(setup.length));
        steppedIndex = truncatedIndex(next);
    }
    motion.position = next;
    motion.index = steppedIndex;

    stepEnvelope(setup, motion);
    output = static_cast<float>(setup.gain * double(value));
    return true;
}

// visit(v) for each v of the sequence in order, v a constant of its own type
// in each call, so that every call is inlined and indexes its voice's state
// at a fixed place: each voice's state can then stay in registers of its own.
template <int... v, typename Visit>
[[gnu::always_inline]] inline void forEachVoice(std::integer_sequence<int, v...>, Visit&& visit) {
    (visit(std::integral_constant<int, v>{}), ...);
}

// addBlock of voices[v] into sums[v] for count voices side by side: each
// frame takes them in the given order, so voices that share a sum add to it
// in that order, while their independent chains (position, envelope level)
// overlap in the processor. A voice that falls silent stays so, renderFrame
// changing nothing, and adds no more; the block ends early once all are.
template <int count>
void addSideBySide(Instrument* const* voices, float* const* sums, uint32_t frames) {
    VoiceSetup setups[count];
    VoiceMotion motions[count];
    for (int v = 0; v < count; ++v) {
        const auto& voice = static_cast<const Sampler&>(*voices[v]);
        setups[v] = setupOf(voice);
        motions[v] = motionOf(voice);
    }
    for (uint32_t n = 0; n < frames; ++n) {
        bool sounding = false;
        forEachVoice(std::make_integer_sequence<int, count>{}, [&](auto v) {
            float output;
            if (renderFrame(setups[v], motions[v], output)) {
                sums[v][n] = static_cast<float>(double(sums[v][n]) + double(output));
                sounding = true;
            }
        });
        if (!sounding) {
            break;
        }
    }
    for (int v = 0; v < count; ++v) {
        store(motions[v], static_cast<Sampler&>(*voices[v]));
    }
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

void Sampler::silence() {
    gate = false;
    envelopeState = kIdle;
    envelopeLevel = 0.0f;
}

float Sampler::renderSample() {
    VoiceMotion motion = motionOf(*this);
    float output;
    if (!renderFrame(setupOf(*this), motion, output)) {
        return 0.0f;
    }
    store(motion, *this);
    return output;
}

bool Sampler::isSilent() const {
    return envelopeState == kIdle || truncatedIndex(position) >= sample->length;
}

void Sampler::addBlock(float* sum, uint32_t frames) {
    Instrument* const self = this;
    addSideBySide<1>(&self, &sum, frames);
}

void Sampler::addBlocks(Instrument* const* voices, float* const* sums, int count, uint32_t frames) {
    // Groups of up to four, as even as they come: a voice alone runs at the
    // latency of its position chain, while four chains fill the processor
    // and more would not stay in its registers. Groups run one after
    // another, which keeps the order of the voices at every frame.
    constexpr int kMaxGroup = 4;
    const int groups = (count + kMaxGroup - 1) / kMaxGroup;
    for (int first = 0, g = 0; g < groups; ++g) {
        const int groupsLeft = groups - g;
        const int size = (count - first + groupsLeft - 1) / groupsLeft;
        switch (size) {
            case 1: addSideBySide<1>(voices + first, sums + first, frames); break;
            case 2: addSideBySide<2>(voices + first, sums + first, frames); break;
            case 3: addSideBySide<3>(voices + first, sums + first, frames); break;
            default: addSideBySide<4>(voices + first, sums + first, frames); break;
        }
        first += size;
    }
}

}  // namespace Orv::Instruments
