#pragma once

#include <cstdint>
#include <optional>

#include "base/lanes.h"
#include "parameters/parametrable.h"

namespace Orv {

// Recursive state below kFlushThreshold in magnitude is replaced by 0
// (flushTiny), so that decaying tails end in true silence.
using Lanes::flushTiny;
using Lanes::kFlushThreshold;

// A mono sample processor in a track's effect chain. Lines and units are
// allocated at construction; nothing here allocates or resets.
//
// A track calls an effect once per block, never once per sample: the
// virtual calls below cost one call per block of a tick, and each kind's
// own loop runs without any.
class Effect : public Parametrable {
public:
    explicit Effect(uint32_t parameterCount) : Parametrable(parameterCount) {}

    // One sample through the effect.
    virtual float process(float input) = 0;

    // process over frames samples in place, with exactly the bits of process
    // sample by sample. The default calls process for each.
    virtual void processBlock(float* samples, uint32_t frames);

    // What the effect does to silence. With its state all zeros, a zero
    // input yields the same zero output frame after frame: quietOutput
    // returns that zero for the given zero input, leaving the state as it
    // was, or nullopt when the effect is not in such a state (or cannot
    // tell). The sign of the zero is kept as the full computation gives it:
    // a +0 added to a mixed frame of -0 turns it into +0, so a track that
    // skips its chain must say which zero it would have added. The default
    // says nullopt, so an effect of its own kind always runs.
    virtual std::optional<float> quietOutput(float zero);
    // For an effect whose quietOutput gave a zero: advances only what still
    // moves in frames of silence (write positions, oscillator phases).
    virtual void skipQuiet(uint32_t frames);

    // Effects of one class whose blocks run faster side by side (as vector
    // lanes) than one after the other say how many at most; 1, the default,
    // for those that gain nothing.
    virtual int maxSideBySide() const { return 1; }
    // processBlock of count (1 to maxSideBySide()) effects of this very
    // class, effects[0] being this one, each over its own samples[i]: the
    // same bits as one after the other.
    virtual void processSideBySide(Effect* const* effects, float* const* samples, int count,
                                   uint32_t frames);

    // A block's cost relative to the voices of a track (1), so that tracks
    // can be shared evenly among threads.
    virtual uint32_t blockCost() const { return 1; }

    // Back to where a song's time starts, for what moves by itself whatever
    // the input (a chorus's oscillators): a host that starts its song after
    // the effect has run through silence then hears the frames of a render
    // from the song's first frame. What the effect holds (a line's samples)
    // stays. Allocates nothing. The default has nothing that moves.
    virtual void restartTime() {}
};

}  // namespace Orv
