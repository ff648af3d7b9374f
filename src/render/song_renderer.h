#pragma once

#include <cstdint>

#include "engine/sequencer.h"
#include "io/sample_writer.h"
#include "render/level_meter.h"
#include "render/render_plan.h"

namespace Orv {

// Told how far rendering has got, in frames from the song's start.
class RenderProgressListener {
public:
    virtual ~RenderProgressListener() = default;
    virtual void renderedFrames(uint64_t frames) = 0;
};

// Runs the tick loop (renderSong) over the plan's range: the frames from
// firstFrame to endFrame, multiplied by `gain` (a factor, not decibels), go
// to the writer and the meter, and the listener, if any, hears of progress
// about every 32 ticks and at the end. A gain of exactly 1 leaves every
// sample as the engine made it. Stops early when the writer fails.
// Allocates nothing. Returns the frames rendered (whole ticks, so up to a
// tick past endFrame).
uint64_t renderPlannedRange(Sequencer& sequencer, const RenderPlan& plan, SampleWriter& writer,
                            LevelMeter& meter, RenderProgressListener* listener, float gain = 1.0f);

// Renders the plan's range into the meter alone: the peak that a first pass
// finds for a peak normalisation; the listener, if any, hears of progress as
// in renderPlannedRange. Allocates nothing; memory does not grow with the
// song.
void measurePlannedRange(Sequencer& sequencer, const RenderPlan& plan, LevelMeter& meter,
                         RenderProgressListener* listener = nullptr);

// The highest gain orvaly-render applies, given (--gain) or found by a
// peak normalisation.
constexpr double kMaxGainDb = 60.0;

// The factor that brings `peak` (1.0 is full scale) to `targetDbfs`, at most
// kMaxGainDb: a near-silent range (a tail's residue) stays near silent
// rather than raised by 150 dB. 1 for silence, which no gain can raise.
float normalisingGain(float peak, double targetDbfs);

// The factor of a gain in decibels.
float gainFactor(double gainDb);

}  // namespace Orv
