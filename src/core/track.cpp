#include "core/track.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "base/audio_format.h"

namespace Orv {

namespace {
// Pi as the nearest 32-bit float; the pan law uses it, so a hard-right pan
// leaves a tiny negative left factor.
constexpr double kPiFloat = double(3.14159265358979323846f);
constexpr double kSampleRateHz = double(kFramesPerSecond);
}  // namespace

// Voices gathered for rendering side by side, each with the sum it adds to:
// flush renders them, in runs of one instrument class (Instrument::addBlocks),
// in the order they were added, so that the voices sharing a sum add to it
// at every frame in that order.
class VoiceLanes {
public:
    explicit VoiceLanes(uint32_t frames) : frames_(frames) {}

    void add(Instrument& voice, float* sum) {
        if (count_ == kCapacity) {
            flush();
        }
        voices_[count_] = &voice;
        sums_[count_] = sum;
        ++count_;
    }

    void flush() {
        int first = 0;
        while (first < count_) {
            const Instrument& firstVoice = *voices_[first];
            const std::type_info& kind = typeid(firstVoice);
            int end = first + 1;
            for (; end < count_; ++end) {
                const Instrument& voice = *voices_[end];
                if (typeid(voice) != kind) {
                    break;
                }
            }
            voices_[first]->addBlocks(&voices_[first], &sums_[first], end - first, frames_);
            first = end;
        }
        count_ = 0;
    }

private:
    // Room for the voices of a few tracks; a full set is flushed before the
    // next voice, which keeps the order.
    static constexpr int kCapacity = 4 * Track::kVoiceCount;
    std::array<Instrument*, kCapacity> voices_;
    std::array<float*, kCapacity> sums_;
    int count_ = 0;
    uint32_t frames_;
};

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

void Track::restartTime() {
    for (const std::unique_ptr<Effect>& effect : effects) {
        if (effect) {
            effect->restartTime();
        }
    }
}

void Track::silenceVoices() {
    if (!hasInstrument()) {
        return;
    }
    for (int i = 0; i < activeVoiceCount(); ++i) {
        voices[i].instrument->silence();
        voices[i].note = 0;
    }
}

void Track::advanceGlide(Instrument& voice) {
    const double progress = voice.glideProgress;
    voice.currentFrequency = static_cast<float>((1.0 - progress) * voice.previousFrequency +
                                                progress * voice.targetFrequency);
    if (progress < 1.0) {
        const double glideSeconds = voice.values[Instrument::kGlideSeconds];
        voice.glideProgress = static_cast<float>(progress + 1.0 / (glideSeconds * kSampleRateHz));
    } else {
        voice.glideProgress = 1.0f;  // also catches NaN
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
        advanceGlide(voice);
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

bool Track::renderVoices(float* sum, uint32_t frames, VoiceLanes& lanes) {
    // Voice by voice over the block: each frame's sum still takes the voices
    // in slot order, from +0. A silent voice would add +0, which leaves a sum
    // that starts at +0 unchanged, so it is left out.
    std::fill(sum, sum + frames, 0.0f);
    bool sounding = false;
    for (int i = 0; i < activeVoiceCount(); ++i) {
        VoiceSlot& slot = voices[i];
        Instrument& voice = *slot.instrument;
        // Voice ages run on whether the voice sounds or not; the subtraction
        // wraps as frames single decrements would.
        slot.countdown = int32_t(uint32_t(slot.countdown) - frames);
        const bool silent = voice.isSilent();
        sounding = sounding || !silent;
        // With no glide running (progress exactly 1, finite frequencies) the
        // glide step gives the target frequency exactly, every frame.
        if (voice.glideProgress == 1.0f && std::isfinite(voice.previousFrequency) &&
            std::isfinite(voice.targetFrequency)) {
            voice.currentFrequency = voice.targetFrequency;
            if (!silent) {
                lanes.add(voice, sum);
            }
            continue;
        }
        // The voices before this one add first.
        lanes.flush();
        for (uint32_t n = 0; n < frames; ++n) {
            advanceGlide(voice);
            sum[n] = static_cast<float>(double(sum[n]) + double(voice.renderSample()));
        }
    }
    return sounding;
}

std::optional<float> Track::quietChainOutput() {
    float zero = 0.0f;  // the silent voices' sum, from +0
    for (const auto& effect : effects) {
        if (!effect) {
            continue;
        }
        const std::optional<float> output = effect->quietOutput(zero);
        if (!output) {
            return std::nullopt;
        }
        zero = *output;
    }
    return zero;
}

BlockResult Track::beginBlock(float* samples, uint32_t frames) {
    BlockResult result;
    Track* const self = this;
    beginBlocks(&self, &samples, &result, 1, frames);
    return result;
}

void Track::beginBlocks(Track* const* tracks, float* const* blocks, BlockResult* results,
                        size_t count, uint32_t frames) {
    // The tracks' voices are independent of each other: gathered from all
    // tracks, they overlap even where each track sounds only one. Until the
    // blocks are settled, results[i].rendered says whether track i's voices
    // sounded.
    VoiceLanes lanes(frames);
    for (size_t i = 0; i < count; ++i) {
        results[i].rendered =
            tracks[i]->hasInstrument() && tracks[i]->renderVoices(blocks[i], frames, lanes);
    }
    lanes.flush();
    for (size_t i = 0; i < count; ++i) {
        if (tracks[i]->hasInstrument()) {
            results[i] = tracks[i]->settleBlock(frames, results[i].rendered);
        } else {
            results[i] = {};
        }
    }
}

BlockResult Track::settleBlock(uint32_t frames, bool sounding) {
    // A zero through the pan law stays a zero only with finite factors.
    const bool finiteMix =
        std::isfinite(values[kVolume]) && std::isfinite(leftFactor_) && std::isfinite(rightFactor_);
    if (sounding || !finiteMix) {
        return {.rendered = true};
    }
    const std::optional<float> zero = quietChainOutput();
    if (!zero) {
        return {.rendered = true};
    }
    // Silence in, the same zero out at every frame: only what moves
    // regardless is advanced, and the mix is told the sign of the zero each
    // side would have received.
    for (const auto& effect : effects) {
        if (effect) {
            effect->skipQuiet(frames);
        }
    }
    const double volume = values[kVolume];
    return {.rendered = false,
            .positiveZeroLeft = !std::signbit(double(leftFactor_) * double(*zero) * volume),
            .positiveZeroRight = !std::signbit(double(rightFactor_) * double(*zero) * volume)};
}

Effect* Track::leadingSideBySide() const {
    for (const auto& effect : effects) {
        if (effect) {
            return effect->maxSideBySide() > 1 ? effect.get() : nullptr;
        }
    }
    return nullptr;
}

void Track::finishBlock(float* samples, uint32_t frames, bool leadingEffectDone) {
    bool skipFirst = leadingEffectDone;
    for (const auto& effect : effects) {
        if (!effect) {
            continue;
        }
        if (skipFirst) {
            skipFirst = false;
            continue;
        }
        effect->processBlock(samples, frames);
    }
}

BlockResult Track::renderBlock(float* samples, uint32_t frames) {
    const BlockResult result = beginBlock(samples, frames);
    if (result.rendered) {
        finishBlock(samples, frames, false);
    }
    return result;
}

void Track::mixBlock(const float* samples, float* stereo, uint32_t frames) const {
    const double volume = values[kVolume];
    const double leftFactor = leftFactor_;
    const double rightFactor = rightFactor_;
    for (uint32_t n = 0; n < frames; ++n, stereo += 2) {
        const double sum = samples[n];
        stereo[0] = static_cast<float>(stereo[0] + leftFactor * sum * volume);
        stereo[1] = static_cast<float>(stereo[1] + rightFactor * sum * volume);
    }
}

void mixTrackBlocks(const Track* tracks, const BlockResult* results, const float* const* blocks,
                    size_t count, float* stereo, uint32_t frames) {
    // Adding +0 turns -0 into +0 and leaves every other value as it is
    // (adding -0 changes nothing at all). A non-zero sum never depends on
    // the sign of a zero added to it, so of the +0s of skipped tracks only
    // the last on each side leaves a trace: the others are left out.
    size_t lastPositiveZero[2] = {count, count};
    for (size_t t = 0; t < count; ++t) {
        if (!results[t].rendered && results[t].positiveZeroLeft) {
            lastPositiveZero[0] = t;
        }
        if (!results[t].rendered && results[t].positiveZeroRight) {
            lastPositiveZero[1] = t;
        }
    }
    for (size_t t = 0; t < count; ++t) {
        if (results[t].rendered) {
            tracks[t].mixBlock(blocks[t], stereo, frames);
            continue;
        }
        const bool left = t == lastPositiveZero[0];
        const bool right = t == lastPositiveZero[1];
        if (left && right) {
            for (uint32_t i = 0; i < 2 * frames; ++i) {
                stereo[i] += 0.0f;
            }
        } else if (left || right) {
            for (uint32_t n = right ? 1 : 0; n < 2 * frames; n += 2) {
                stereo[n] += 0.0f;
            }
        }
    }
}

namespace {

// Room for the tracks of a batch (renderTrackBlocks).
constexpr size_t kTrackBatch = 16;

// Runs count effects, effects[i] over blocks[i], in groups of one class,
// each group as large as its class takes side by side: a group takes the
// first effect not yet run and those after it of the same class. The
// effects belong to different tracks' chains, which are independent of each
// other, so the grouping changes no bits.
void runSideBySide(Effect* const* effects, float* const* blocks, size_t count, uint32_t frames) {
    bool done[kTrackBatch] = {};
    for (size_t first = 0; first < count; ++first) {
        if (done[first]) {
            continue;
        }
        const Effect& head = *effects[first];
        const std::type_info& kind = typeid(head);
        const auto lanes = size_t(head.maxSideBySide());
        Effect* group[kTrackBatch];
        float* groupBlocks[kTrackBatch];
        size_t groupCount = 0;
        for (size_t i = first; i < count && groupCount < lanes; ++i) {
            const Effect& effect = *effects[i];
            if (done[i] || typeid(effect) != kind) {
                continue;
            }
            group[groupCount] = effects[i];
            groupBlocks[groupCount] = blocks[i];
            ++groupCount;
            done[i] = true;
        }
        effects[first]->processSideBySide(group, groupBlocks, int(groupCount), frames);
    }
}

}  // namespace

void renderTrackBlocks(Track* const* tracks, float* const* blocks, BlockResult* results,
                       size_t count, uint32_t frames) {
    for (size_t first = 0; first < count; first += kTrackBatch) {
        const size_t batch = std::min(kTrackBatch, count - first);
        Track::beginBlocks(tracks + first, blocks + first, results + first, batch, frames);
        // The leading effects of the sounding tracks that run side by side
        // with others of their class, in track order, run first.
        Effect* leaders[kTrackBatch];
        float* leaderBlocks[kTrackBatch];
        size_t leaderCount = 0;
        bool leaderDone[kTrackBatch] = {};
        for (size_t i = first; i < first + batch; ++i) {
            Effect* leader = results[i].rendered ? tracks[i]->leadingSideBySide() : nullptr;
            if (leader != nullptr) {
                leaders[leaderCount] = leader;
                leaderBlocks[leaderCount] = blocks[i];
                ++leaderCount;
                leaderDone[i - first] = true;
            }
        }
        runSideBySide(leaders, leaderBlocks, leaderCount, frames);
        for (size_t i = first; i < first + batch; ++i) {
            if (results[i].rendered) {
                tracks[i]->finishBlock(blocks[i], frames, leaderDone[i - first]);
            }
        }
    }
}

}  // namespace Orv
