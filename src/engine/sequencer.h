#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/audio_format.h"
#include "core/track.h"
#include "engine/song_stream.h"

namespace Orv {

constexpr uint32_t kTicksPerBeat = 96;
// Ticks rendered after the last event so that releases and effect tails ring out.
constexpr uint16_t kTailTicks = 1024;

// Frames per tick: floor(44 100 * 60 / (tempo * 96)); tempo must be 1..27 562.
uint32_t samplesPerTick(uint32_t tempo);

// The tick loop: hands due events to their tracks and mixes each tick's
// frames through all tracks into the tick buffer. Events of song tracks
// beyond the table are consumed without effect.
//
// All memory is taken at construction; renderTick allocates nothing.
class Sequencer {
public:
    Sequencer(TrackTable& tracks, const Song& song);

    // Renders the next tick and returns its frames, interleaved left, right.
    std::span<const float> renderTick();

    // True once every event is dispatched and the tail has been rendered.
    bool finished() const { return !active_ && tail_ == 0; }
    // Index of the tick that renderTick renders next.
    uint32_t tick() const { return tick_; }

private:
    void dispatch();

    TrackTable& tracks_;
    const Song& song_;
    std::vector<uint32_t> cursors_;  // next undispatched event per song track
    std::unique_ptr<float[]> tickBuffer_;
    uint32_t samplesPerTick_;
    uint32_t tick_ = 0;
    bool active_ = true;  // some track still had an undispatched event this tick
    uint16_t tail_ = kTailTicks;
};

}  // namespace Orv
