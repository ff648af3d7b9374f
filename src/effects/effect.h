#pragma once

#include <cstdint>

#include "base/lanes.h"
#include "parameters/parametrable.h"

namespace Orv {

// Recursive state below kFlushThreshold in magnitude is replaced by 0
// (flushTiny), so that decaying tails end in true silence.
using Lanes::flushTiny;
using Lanes::kFlushThreshold;

// A mono sample processor in a track's effect chain. Lines and units are
// allocated at construction; process never allocates and never resets.
//
// The five kinds of this library also process whole blocks in place
// (processBlock, with exactly the bits of process sample by sample). A track
// calls those directly through kind(), so no virtual call runs per sample;
// an effect of any other kind is processed sample by sample.
//
// They also say what they do to silence (quietOutput): with their state all
// zeros, a zero input yields a zero output frame after frame, and skipQuiet
// advances only what still moves (write positions, oscillator phases). A
// track whose voices are silent and whose effects all pass zeros so skips
// its chain. The sign of those zeros is kept as the full computation gives
// it: a +0 added to a mixed frame of -0 turns it into +0, so a skipped track
// must say which zero it would have added.
class Effect : public Parametrable {
public:
    enum class Kind { kFilter, kChorus, kReverb, kGain, kDelay, kOther };

    explicit Effect(uint32_t parameterCount, Kind kind = Kind::kOther)
        : Parametrable(parameterCount), kind_(kind) {}

    virtual float process(float input) = 0;

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace Orv
