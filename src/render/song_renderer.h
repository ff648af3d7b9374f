#pragma once

#include <cstdint>

#include "engine/sequencer.h"
#include "io/wav_writer.h"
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
// firstFrame to endFrame go to the writer and the meter, and the listener, if
// any, hears of progress about every 32 ticks and at the end. Stops early
// when the writer fails. Allocates nothing. Returns the frames rendered
// (whole ticks, so up to a tick past endFrame).
uint64_t renderPlannedRange(Sequencer& sequencer, const RenderPlan& plan, WavWriter& writer,
                            LevelMeter& meter, RenderProgressListener* listener);

}  // namespace Orv
