#pragma once

#include <cstdint>

#include "engine/sequencer.h"

namespace Orv {

// Device playback starts once this tick's block is in the buffer: five ticks,
// 810 frames at tempo 170, are then ready ahead of the play position.
constexpr uint32_t kPlaybackStartTick = 4;

// Renders the song to its end, handing every tick's block to the output and
// starting device playback after the block of kPlaybackStartTick.
template <typename Output>
void renderToOutput(Sequencer& sequencer, Output& output) {
    while (!sequencer.finished()) {
        const uint32_t tick = sequencer.tick();
        const auto block = sequencer.renderTick();
        if (output.isOpen) {
            output.write(block.data(), static_cast<uint32_t>(block.size_bytes()));
        }
        if (tick == kPlaybackStartTick && !output.wavMode && output.isOpen) {
            output.startPlayback();
        }
    }
}

}  // namespace Orv
