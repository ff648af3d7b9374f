/*
 * Drives a sequencer tick by tick from the song's start and passes a sink only the frames of each
 * tick that fall inside the requested range.
 */
#include "engine/render_loop.h"

#include <algorithm>
#include <cstddef>

#include "base/audio_format.h"

namespace Orv {

uint64_t renderSong(Sequencer& sequencer, BlockSink& sink, FrameRange range) {
    uint64_t tickStart = 0;  // frame index of the tick's first frame
    while (!sequencer.finished() && tickStart < range.endFrame && sink.accepting()) {
        const uint32_t tick = sequencer.tick();
        const std::span<const float> block = sequencer.renderTick();
        const uint64_t tickEnd = tickStart + block.size() / kChannelsPerFrame;
        // At tickStart 1000, a 162-frame tick and firstFrame 1100, frames 1100 to 1162 go out,
        // from float 200 of the block.
        const uint64_t from = std::max(tickStart, range.firstFrame);
        const uint64_t to = std::min(tickEnd, range.endFrame);
        if (from < to) {
            sink.write(block.subspan(std::size_t(from - tickStart) * kChannelsPerFrame,
                                     std::size_t(to - from) * kChannelsPerFrame));
        }
        if (tick == kPlaybackStartTick) {
            sink.startPlayback();
        }
        tickStart = tickEnd;
        // Reported for ticks before the range too, so progress counts the lead-in.
        sink.rendered(std::min(tickStart, range.endFrame));
    }
    return tickStart;
}

}  // namespace Orv
