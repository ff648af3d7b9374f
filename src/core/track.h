#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/instrument.h"
#include "effects/effect.h"
#include "parameters/parametrable.h"

namespace Orv {

class VoiceLanes;

// One voice of a track.
struct VoiceSlot {
    std::unique_ptr<Instrument> instrument;
    int32_t note = 0;       // note last started; 0 once released or never played
    int32_t countdown = 0;  // age: 1e9 at note-on, minus 1 per rendered frame
};

// What one block of a track adds to the stereo frames.
struct BlockResult {
    // The block's samples, added through the pan law (Track::mixBlock).
    bool rendered = false;
    // Otherwise, per side, whether the track would have added +0 there: a
    // +0 turns a frame's -0 into +0, while a -0 changes nothing. A track
    // with no instrument adds nothing at all.
    bool positiveZeroLeft = false;
    bool positiveZeroRight = false;
};

// One mixer channel: eight voices of one instrument, up to eight chained mono
// effects, a volume and a pan position.
class Track : public Parametrable {
public:
    enum Parameter : uint32_t { kVolume, kPan, kParameterCount };
    static constexpr int kVoiceCount = 8;
    static constexpr int kEffectSlotCount = 8;
    static constexpr int32_t kNoteOnCountdown = 1000000000;

    Track();

    // Derives the pan law's channel factors, so that frames need no trig.
    void onParametersChanged() override;

    // The prototype plays as voice 0; voices 1 to 7 are its clones.
    void setInstrument(std::unique_ptr<Instrument> prototype);
    // A null effect empties the slot; the previous effect is destroyed.
    void setEffect(uint32_t slot, std::unique_ptr<Effect> effect);

    // Both are ignored while the track has no instrument.
    void noteOn(int32_t note, int32_t velocity);
    void noteOff(int32_t note);
    // Every voice silent at once, releases and all ("all sound off"); the
    // effects' tails still ring out.
    void silenceVoices();
    // Every effect of the chain back to where a song's time starts
    // (Effect::restartTime). Allocates nothing.
    void restartTime();

    // Adds this frame's output to *left and *right.
    void renderFrame(float* left, float* right);

    // The track's next frames outputs before the pan law (the voices' sum
    // through the effect chain) into samples[0..frames), with the very bits
    // of renderFrame; the result says whether it did. When the track has no
    // instrument, or its voices are silent and its effects pass zeros
    // (quietOutput), it only advances what moves and says which zeros it
    // would have added; samples then holds nothing of use.
    BlockResult renderBlock(float* samples, uint32_t frames);
    // Adds a rendered block to frames interleaved stereo frames, each frame
    // as renderFrame adds to it (mixTrackBlocks adds a whole table's).
    void mixBlock(const float* samples, float* stereo, uint32_t frames) const;

    // renderBlock in two halves, so that several tracks' leading effects
    // can run side by side in between (renderTrackBlocks): the voices, with
    // renderBlock's result; then, for a rendered block, the effect chain,
    // its first effect left out when it has already run.
    BlockResult beginBlock(float* samples, uint32_t frames);
    // beginBlock of count tracks, into blocks[i] with results[i] its result:
    // the same bits, with the voices of all of them rendered side by side.
    static void beginBlocks(Track* const* tracks, float* const* blocks, BlockResult* results,
                            size_t count, uint32_t frames);
    void finishBlock(float* samples, uint32_t frames, bool leadingEffectDone);
    // The chain's first effect when its class runs several side by side
    // (Effect::maxSideBySide), else null.
    Effect* leadingSideBySide() const;

    bool hasInstrument() const { return voices[0].instrument != nullptr; }

    std::array<VoiceSlot, kVoiceCount> voices;
    std::array<std::unique_ptr<Effect>, kEffectSlotCount> effects;
    bool mono = false;

private:
    int activeVoiceCount() const { return mono ? 1 : kVoiceCount; }
    // One frame's glide step of a voice: sets its currentFrequency.
    static void advanceGlide(Instrument& voice);
    // Renders the voices into sum, or leaves those with no glide running
    // to lanes, which has them rendered by the time it is flushed; false
    // when every one was silent.
    bool renderVoices(float* sum, uint32_t frames, VoiceLanes& lanes);
    // The rest of beginBlock, once the voices are in samples.
    BlockResult settleBlock(uint32_t frames, bool sounding);
    // For silent voices: the zero the chain would pass on from their +0 sum,
    // or nullopt when the chain must run (an effect not quiet, or one whose
    // zeros' signs could change within the block).
    std::optional<float> quietChainOutput();

    float leftFactor_ = 0.0f;   // cos(pan * pi / 2)
    float rightFactor_ = 0.0f;  // sin(pan * pi / 2)
};

using TrackTable = std::array<Track, 16>;

// renderBlock of count tracks, into blocks[i] with results[i] its result:
// the same bits, with the tracks' leading effects of one class run side by
// side (Effect::processSideBySide).
void renderTrackBlocks(Track* const* tracks, float* const* blocks, BlockResult* results,
                       size_t count, uint32_t frames);

// Adds count tracks' blocks (blocks[i], with results[i] renderBlock's
// result) to frames interleaved stereo frames, in table order, each frame
// as renderFrame of every track adds to it: the rendered blocks through the
// pan law, and the zeros of the skipped ones.
void mixTrackBlocks(const Track* tracks, const BlockResult* results, const float* const* blocks,
                    size_t count, float* stereo, uint32_t frames);

}  // namespace Orv
