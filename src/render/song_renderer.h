#pragma once

#include <cstdint>

#include "render/level_meter.h"
#include "render/render_plan.h"
#include "io/wav_writer.h"
#include "engine/sequencer.h"

namespace Orv {

// Told how far rendering has got, in frames from the song's start.
class RenderProgressListener {
public:
    virtual ~RenderProgressListener() = default;
    virtual void renderedFrames(uint64_t frames) = 0;
};

// Runs the sequencer's tick loop from tick 0 until the plan's end frame and
// hands the frames from firstFrame on, cut at frame precision, to the writer
// and the meter. Stops early when the writer fails. Allocates nothing.
// Returns the frames rendered (whole ticks, so up to a tick past endFrame).
uint64_t renderPlannedRange(Sequencer& sequencer, const RenderPlan& plan, WavWriter& writer, LevelMeter& meter,
                            RenderProgressListener* listener);

}  // namespace Orv
